/*
 * Builds the tiles for announced features: title, text and a link or status line next to a painted
 * sample. SoonFeature is the key throughout and selects the icon, the texts and the paint
 * function. The samples keep no state: colours and language are read on each paint, so a change of
 * either needs just a repaint, whereas the labels of a tile are filled again by retranslate.
 * Whether a tile has an action decides if it reacts to hover and click and whether it ends in a
 * link or a status line. The layout switches between side by side and stacked as the tile's width
 * crosses wideFrom.
 */
#include "screens/overview/soon_tiles.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/overview/overview_icons.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// Calendar leaves the switch and shares the final return, so each path returns a value. Without a
// default label, compilers can warn when a new feature is not handled here.
OverviewIcon soonIconOf(SoonFeature feature)
{
    switch (feature) {
    case SoonFeature::ask:
        return OverviewIcon::ask;
    case SoonFeature::knowledge:
        return OverviewIcon::knowledge;
    case SoonFeature::branding:
        return OverviewIcon::branding;
    case SoonFeature::comments:
        return OverviewIcon::comments;
    case SoonFeature::companySignIn:
        return OverviewIcon::companySignIn;
    case SoonFeature::calendar:
        break;
    }
    return OverviewIcon::calendar;
}

// Sizes are in pixels, not points, because the samples place text in boxes with fixed pixel
// heights. Fractions are rounded, since QFont takes whole pixels.
QFont previewFont(qreal pixelSize, int weight = QFont::Normal)
{
    QFont font = MebrixTypography::font(TextStyle::BodySmall);
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The text gets the box less 8 at each side and 5 above and below, so a box 34 high leaves 24 for
// the lines. Pen, brush and font stay changed afterwards; callers set their own before they draw
// on.
void bubble(QPainter& p, const QRectF& box, const QColor& fill, const QColor& textColor, const QString& text,
    qreal fontSize = 11)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
    p.setPen(textColor);
    p.setFont(previewFont(fontSize));
    p.drawText(box.adjusted(8, 5, -8, -5), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
}

void avatarDisc(
    QPainter& p, QPointF centre, const QColor& fill, const QString& initial, const QColor& textColor)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(centre, 9, 9);
    p.setPen(textColor);
    p.setFont(previewFont(9, QFont::DemiBold));
    // The text box is the square around the disc (twice the radius of 9), so the initial is
    // centred on it.
    p.drawText(QRectF(centre.x() - 9, centre.y() - 9, 18, 18), Qt::AlignCenter, initial);
}

// Widths follow the area while heights are fixed. The question takes 78 % from the right edge and
// the answer 86 % from the left, so they overlap sideways like a chat. Downwards, the question
// ends at 34, the answer runs from 44 to 96 and the source line starts at 100.
void paintAsk(QPainter& p, const QRectF& area, const theme::MebrixColors& c)
{
    const qreal w = area.width();
    bubble(p, QRectF(area.right() - w * 0.78, area.top(), w * 0.78, 34), theme::withOpacity(c.accent, 0.16),
        c.text,
        L::pick(u"Was haben wir mit den Stadtwerken zum Budget vereinbart?"_s,
            u"What did we agree with the utility on the budget?"_s));
    bubble(p, QRectF(area.left(), area.top() + 44, w * 0.86, 52), c.surfaceRaised, c.text,
        L::pick(u"Am 14. März: 48.500 € für Phase 1, die Freigabe folgt nach dem Workshop."_s,
            u"On 14 March: €48,500 for phase 1, sign-off follows after the workshop."_s));
    p.setPen(c.textMuted);
    p.setFont(previewFont(10));
    p.drawText(QRectF(area.left() + 4, area.top() + 100, w, 16), Qt::AlignLeft,
        L::pick(u"Quelle: Projektrunde, 14.03."_s, u"Source: project meeting, 14 Mar"_s));
}

// Nodes are placed as fractions of the area around its centre. For an area of 300 by 160, rx is
// 108 and ry is 57.6, so the lowest node sits 57.6 below the centre and its label ends at 78.6,
// just inside the 80 available.
void paintKnowledge(QPainter& p, const QRectF& area, const theme::MebrixColors& c)
{
    const QPointF centre = area.center();
    const qreal rx = area.width() * 0.36;
    const qreal ry = area.height() * 0.36;
    const QList<QPointF> nodes { centre + QPointF(-rx, -ry * 0.6), centre + QPointF(rx * 0.9, -ry),
        centre + QPointF(rx, ry * 0.5), centre + QPointF(-rx * 0.6, ry),
        centre + QPointF(rx * 0.1, -ry * 1.1) };
    // Matched to the nodes by index; a new node needs its label at the same position, and value(i)
    // gives an empty text if there is none.
    const QStringList labels { u"Budget"_s, u"Workshop"_s, L::pick(u"Phase 1"_s, u"Phase 1"_s), u"Team"_s,
        L::pick(u"Angebot"_s, u"Offer"_s) };
    p.setPen(QPen(theme::withOpacity(c.accent, 0.5), 1.4));
    // Lines come first so that the discs painted later cover their ends.
    for (const QPointF& node : nodes)
        p.drawLine(centre, node);
    // Two extra links between outer nodes make it a net rather than a star. They use fixed
    // indices, so reordering the nodes changes them.
    p.drawLine(nodes[1], nodes[2]);
    p.drawLine(nodes[0], nodes[4]);
    p.setFont(previewFont(10));
    for (int i = 0; i < nodes.size(); ++i) {
        p.setPen(QPen(theme::withOpacity(c.accent, 0.7), 1.2));
        p.setBrush(theme::mix(c.background, c.accent, 0.18));
        p.drawEllipse(nodes[i], 6, 6);
        p.setPen(c.textMuted);
        p.drawText(QRectF(nodes[i].x() - 40, nodes[i].y() + 7, 80, 14), Qt::AlignHCenter, labels.value(i));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    p.drawEllipse(centre, 9, 9);
}

// The sheet's width is derived from the height (0.84 of it) and not from the area's width: at a
// height of 150 it is 126 wide, centred.
void paintBranding(QPainter& p, const QRectF& area, const theme::MebrixColors& c)
{
    // A page of an export in a house style: coloured head band, logo mark, lines of text.
    const QRectF page(
        area.center().x() - area.height() * 0.42, area.top(), area.height() * 0.84, area.height());
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.background);
    p.drawRoundedRect(page, 4, 4);
    // The band stands for somebody's house style, so its colour and the white on it are fixed and
    // do not follow the theme.
    const QColor house(0x2E, 0x7D, 0x6B);
    p.setPen(Qt::NoPen);
    p.setBrush(house);
    p.drawRoundedRect(QRectF(page.left(), page.top(), page.width(), 22), 4, 4);
    // The band was drawn with all four corners rounded; this square strip over its lower 10 units
    // makes the bottom edge straight again.
    p.drawRect(QRectF(page.left(), page.top() + 12, page.width(), 10));
    p.setBrush(QColor(Qt::white));
    p.drawEllipse(QPointF(page.left() + 13, page.top() + 11), 5, 5);
    p.setPen(QColor(Qt::white));
    p.setFont(previewFont(9, QFont::DemiBold));
    p.drawText(QRectF(page.left() + 22, page.top(), page.width() - 26, 22), Qt::AlignVCenter,
        L::pick(u"Stadtwerke"_s, u"City Utility"_s));
    p.setPen(c.text);
    p.setFont(previewFont(9, QFont::DemiBold));
    p.drawText(QRectF(page.left() + 8, page.top() + 28, page.width() - 16, 14), Qt::AlignLeft,
        L::pick(u"Protokoll"_s, u"Minutes"_s));
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(c.textMuted, 0.3));
    for (int i = 0; i < 6; ++i) {
        const qreal y = page.top() + 48 + i * 11;
        // Stops before a line would touch the lower edge. On a page 100 high the limit is 94: the
        // line at 81 still fits, the one at 92 would need 97, so four lines are drawn.
        if (y + 5 > page.bottom() - 6)
            break;
        p.drawRoundedRect(
            QRectF(page.left() + 8, y, (page.width() - 16) * (i % 3 == 2 ? 0.6 : 0.95), 4), 2, 2);
    }
}

void paintComments(QPainter& p, const QRectF& area, const theme::MebrixColors& c)
{
    // A transcript line with a marker, and two comments beside it.
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(c.warning, 0.25));
    p.drawRoundedRect(QRectF(area.left(), area.top(), area.width(), 22), 4, 4);
    p.setPen(c.text);
    p.setFont(previewFont(10));
    p.drawText(QRectF(area.left() + 6, area.top(), area.width() - 12, 22), Qt::AlignVCenter,
        L::pick(
            u"„Die Freigabe kommt bis Ende April.“"_s, u"\u201CSign-off comes by the end of April.\u201D"_s));
    // The texts are picked while painting, so a language change shows with the next repaint.
    const struct {
        QString initial;
        QString name;
        QString text;
    } comments[] = {
        { u"J"_s, u"Julia"_s,
            L::pick(u"Bitte im Kalender vormerken."_s, u"Please put it in the calendar."_s) },
        { u"T"_s, u"Tobias"_s, L::pick(u"Erledigt, Termin steht."_s, u"Done, the date is set."_s) },
    };
    // 12 below the marked line, which is 22 high. Each comment then takes 40: two text rows of 14
    // and a gap of 12.
    qreal y = area.top() + 34;
    for (const auto& comment : comments) {
        // The disc spans 1 to 19 across and 3 to 21 down, beside both text rows, which start at
        // 26.
        avatarDisc(p, QPointF(area.left() + 10, y + 12), theme::withOpacity(c.accent, 0.25), comment.initial,
            c.text);
        p.setPen(c.text);
        p.setFont(previewFont(10, QFont::DemiBold));
        p.drawText(QRectF(area.left() + 26, y, area.width() - 26, 14), Qt::AlignLeft, comment.name);
        p.setPen(c.textMuted);
        p.setFont(previewFont(10));
        p.drawText(QRectF(area.left() + 26, y + 14, area.width() - 26, 14), Qt::AlignLeft, comment.text);
        y += 40;
    }
}

void paintCompanySignIn(QPainter& p, const QRectF& area, const theme::MebrixColors& c)
{
    // Button and note are centred as a group: the button reaches from 26 above the middle to 10
    // below it, and the note ends 36 below. An area lower than 72 cuts into the note.
    const QRectF button(area.center().x() - 110, area.center().y() - 26, 220, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    // A radius of half the height makes the ends fully round.
    p.drawRoundedRect(button, 18, 18);
    p.setPen(c.onAccent);
    p.setFont(previewFont(11, QFont::DemiBold));
    p.drawText(button, Qt::AlignCenter,
        L::pick(u"Mit dem Firmenkonto anmelden"_s, u"Sign in with company account"_s));
    p.setPen(c.textMuted);
    p.setFont(previewFont(10));
    p.drawText(QRectF(area.left(), button.bottom() + 10, area.width(), 16), Qt::AlignHCenter,
        L::pick(u"Kein eigenes Passwort nötig"_s, u"No separate password needed"_s));
}

void paintCalendar(QPainter& p, const QRectF& area, const theme::MebrixColors& c)
{
    const struct {
        QString time;
        QString title;
    } slots[] = {
        { u"09:00"_s, L::pick(u"Team-Standup"_s, u"Team stand-up"_s) },
        { u"11:30"_s, L::pick(u"Kundentermin Stadtwerke"_s, u"Client call, city utility"_s) },
        { u"15:00"_s, L::pick(u"Planung Q2"_s, u"Q2 planning"_s) },
    };
    qreal y = area.top();
    // Rows are 34 high where there is room and shrink below a height of about 109. An area of 80
    // gives rows of 25, together 75, so all three still fit. 6 of each row is the gap to the next.
    const qreal rowHeight = qMin<qreal>(34, area.height() / 3.2);
    for (int i = 0; i < 3; ++i) {
        const QRectF row(area.left(), y, area.width(), rowHeight - 6);
        p.setPen(Qt::NoPen);
        p.setBrush(c.surfaceRaised);
        p.drawRoundedRect(row, 6, 6);
        p.setPen(c.textMuted);
        // Set again for each row, because the record button of the middle row leaves its bold font
        // on the painter.
        p.setFont(previewFont(10));
        p.drawText(row.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, slots[i].time);
        p.setPen(c.text);
        // Only the middle row has the button, so only its title gives up space for it.
        const qreal buttonWidth = i == 1 ? 78 : 0;
        // The box and the elision width must agree: 52 on the left plus 8 on the right make the 60
        // subtracted below. In a row 300 wide the middle title gets 300 - 60 - 78 = 162 before it
        // is shortened.
        p.drawText(row.adjusted(52, 0, -buttonWidth - 8, 0), Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(p.font()).elidedText(
                slots[i].title, Qt::ElideRight, int(row.width() - 60 - buttonWidth)));
        if (i == 1) {
            // The meeting about to start, with its one-click recording.
            const QRectF record(row.right() - buttonWidth - 4, row.top() + 4, buttonWidth, row.height() - 8);
            p.setPen(Qt::NoPen);
            p.setBrush(c.error);
            p.drawRoundedRect(record, record.height() / 2, record.height() / 2);
            p.setPen(c.onError);
            p.setFont(previewFont(10, QFont::DemiBold));
            p.drawText(record, Qt::AlignCenter, L::pick(u"Aufnehmen"_s, u"Record"_s));
        }
        y += rowHeight;
    }
}

} // namespace

// The texts are picked for the language active at the time of the call, so callers ask again after
// a language change. The third value is the link label, which just the knowledge feature has;
// calendar again uses the return after the switch.
SoonTileTexts soonTileTexts(SoonFeature feature)
{
    switch (feature) {
    case SoonFeature::ask:
        return { L::pick(u"Frag Mebrix über alle deine Gespräche"_s,
                     u"Ask Mebrix across all your conversations"_s),
            L::pick(u"Fragen an alle Gespräche stellen, statt sie einzeln zu durchsuchen."_s,
                u"Put questions to all your conversations instead of searching them one by one."_s),
            std::nullopt };
    case SoonFeature::knowledge:
        return { L::pick(u"Wissen"_s, u"Knowledge"_s),
            L::pick(u"Der Coherence-Graph verbindet, was in verschiedenen Gesprächen zusammengehört."_s,
                u"The coherence graph connects what belongs together across conversations."_s),
            L::pick(
                u"Mehr erfahren: Live-Demo auf der Website"_s, u"Learn more: live demo on the website"_s) };
    case SoonFeature::branding:
        return { L::pick(u"Eigenes Branding"_s, u"Your own branding"_s),
            L::pick(u"Exporte im Erscheinungsbild Ihres Hauses."_s,
                u"Exports in the visual identity of your organisation."_s),
            std::nullopt };
    case SoonFeature::comments:
        return { L::pick(u"Kommentare"_s, u"Comments"_s),
            L::pick(u"Anmerkungen an einer Stelle im Transkript, für das Team."_s,
                u"Notes at a point in the transcript, for the team."_s),
            std::nullopt };
    case SoonFeature::companySignIn:
        return { L::pick(u"Anmeldung mit dem Firmenkonto"_s, u"Sign in with your company account"_s),
            L::pick(
                u"Anmelden mit Microsoft, Google oder dem Active Directory Ihres Hauses, ohne eigenes Passwort."_s,
                u"Sign in with Microsoft, Google or your organisation's Active Directory, without a separate password."_s),
            std::nullopt };
    case SoonFeature::calendar:
        break;
    }
    return { L::pick(u"Kalender verbinden"_s, u"Connect your calendar"_s),
        L::pick(
            u"Outlook, Teams oder Google: Besprechungen erscheinen automatisch, die Aufnahme startet mit einem Klick."_s,
            u"Outlook, Teams or Google: meetings appear automatically, recording starts with one click."_s),
        std::nullopt };
}

// update is overloaded, so qOverload<> selects the version without arguments for both connections.
// Nothing else has to be refreshed, as paintEvent reads theme and language itself.
SoonPreview::SoonPreview(SoonFeature feature, QWidget* parent)
    : QWidget(parent)
    , m_feature(feature)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        qOverload<>(&QWidget::update));
}

void SoonPreview::paintEvent(QPaintEvent*)
{
    const theme::MebrixTheme& tokens = theme::tokens();
    const theme::MebrixColors& c = tokens.colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The frame: a dashed outline, so that nobody takes the sample for their own data.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.border, 1, Qt::DashLine));
    p.setBrush(tokens.dark ? theme::mix(c.background, c.surfaceRaised, 0.5) : c.background);
    p.drawRoundedRect(frame, 10, 10);
    const QString caption = L::pick(u"Beispiel"_s, u"Example"_s);
    const QFont captionFont = previewFont(10, QFont::DemiBold);
    // Measured with the font it is drawn in, as the word's length differs by language; the extra
    // 14 leaves 7 on each side.
    const qreal captionWidth = QFontMetrics(captionFont).horizontalAdvance(caption) + 14;
    const QRectF chip(frame.left() + 10, frame.top() + 8, captionWidth, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(c.textMuted, 0.16));
    p.drawRoundedRect(chip, 9, 9);
    p.setPen(c.textMuted);
    p.setFont(captionFont);
    p.drawText(chip, Qt::AlignCenter, caption);

    // The sample starts below the caption chip, which ends at 26, with a gap of 8. A preview of
    // 300 by 224 leaves an area of 271 by 177.
    const QRectF area = frame.adjusted(14, 34, -14, -12);
    p.save();
    // Several samples have fixed heights and may be larger than a small preview; the clip keeps
    // them inside the dashed outline. The surrounding save and restore limit it to the sample.
    p.setClipRect(frame.adjusted(1, 1, -1, -1));
    switch (m_feature) {
    case SoonFeature::ask:
        paintAsk(p, area, c);
        break;
    case SoonFeature::knowledge:
        paintKnowledge(p, area, c);
        break;
    case SoonFeature::branding:
        paintBranding(p, area, c);
        break;
    case SoonFeature::comments:
        paintComments(p, area, c);
        break;
    case SoonFeature::companySignIn:
        paintCompanySignIn(p, area, c);
        break;
    case SoonFeature::calendar:
        paintCalendar(p, area, c);
        break;
    }
    p.restore();
}

// The content sits in a scroll area because the tile's height is set from outside, so long texts
// or the stacked layout can need more than there is. The action is stored first, since isClickable
// is asked several times while the tile is built.
CockpitSoonTile::CockpitSoonTile(SoonFeature feature, std::function<void()> action, QWidget* parent)
    : QFrame(parent)
    , m_feature(feature)
    , m_action(std::move(action))
{
    setObjectName(u"soonTile"_s);
    setAttribute(Qt::WA_Hover, isClickable());
    if (isClickable())
        setCursor(Qt::PointingHandCursor);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area out of the tab order, so that Tab does not stop on it on the way to
    // the link.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    m_body = new QBoxLayout(QBoxLayout::LeftToRight, inner);
    m_body->setContentsMargins(20, 18, 20, 18);
    m_body->setSpacing(20);

    auto* textColumn = new QWidget(inner);
    auto* texts = new QVBoxLayout(textColumn);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    m_icon = new QLabel(textColumn);
    m_icon->setFixedSize(22, 22);
    head->addWidget(m_icon, 0, Qt::AlignTop);
    m_title = new QLabel(textColumn);
    // Plain text, so that no character of a title is taken for markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(MebrixTypography::font(TextStyle::TitleMedium));
    head->addWidget(m_title, 1);
    texts->addLayout(head);
    m_text = new QLabel(textColumn);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setProperty("muted", true);
    m_text->setFont(MebrixTypography::font(TextStyle::BodyMedium));
    texts->addWidget(m_text);
    texts->addStretch(1);
    // A tile gets either the link or the status label, never both. footerText and retranslate test
    // m_link and otherwise use m_footer, so one of them must be made here.
    if (isClickable()) {
        m_link = new controls::AppButton(QString(), controls::AppButtonVariant::text, textColumn);
        m_link->setObjectName(u"soonTileLink"_s);
        // The same action as a click on the tile itself, but the button can also be reached by
        // keyboard.
        m_link->setAction(m_action);
        texts->addWidget(m_link, 0, Qt::AlignLeft);
    } else {
        m_footer = new QLabel(textColumn);
        m_footer->setTextFormat(Qt::PlainText);
        m_footer->setFont(MebrixTypography::font(TextStyle::BodySmall));
        m_footer->setProperty("muted", true);
        texts->addWidget(m_footer);
    }
    m_preview = new SoonPreview(feature, inner);
    // The text must stay at index 0 and the preview at index 1, because applyWidth sets the
    // stretch by index. The shares are 5 to 6: a tile 720 wide has 660 left after margins and
    // spacing, about 300 for the text and 360 for the preview.
    m_body->addWidget(textColumn, 5);
    m_body->addWidget(m_preview, 6);
    scroll->setWidget(inner);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &CockpitSoonTile::retranslate);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &CockpitSoonTile::retranslate);
    // Comes last, as it writes to the icon, the labels and the link made above.
    retranslate();
}

// Read from the label, so it is in the language of the last retranslate. The carousel uses it to
// name its dots.
QString CockpitSoonTile::title() const
{
    return m_title->text();
}

QString CockpitSoonTile::footerText() const
{
    return m_link ? m_link->label() : m_footer->text();
}

void CockpitSoonTile::retranslate()
{
    const SoonTileTexts texts = soonTileTexts(m_feature);
    m_title->setText(texts.title);
    m_text->setText(texts.text);
    // The accent colour is part of the pixmap, so a theme change has to draw it anew. The size
    // matches the label's fixed 22.
    m_icon->setPixmap(overviewPixmap(soonIconOf(m_feature), theme::colors().accent, 22, devicePixelRatioF()));
    if (m_link)
        m_link->setLabel(texts.link.value_or(L::pick(u"Mehr erfahren"_s, u"Learn more"_s)));
    else
        m_footer->setText(L::pick(u"in Arbeit"_s, u"in progress"_s));
    setAccessibleName(texts.title);
    setAccessibleDescription(texts.text);
    update();
}

// Stacked, both parts drop their stretch and take their natural heights, and the preview, whose
// content is merely painted, gets at least 180. If that exceeds the tile, the scroll area scrolls
// instead of squeezing the sample. Side by side the minimum is lifted again.
void CockpitSoonTile::applyWidth(int width)
{
    const bool wide = width >= wideFrom;
    m_wide = wide;
    m_body->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_body->setStretch(0, wide ? 5 : 0);
    m_body->setStretch(1, wide ? 6 : 0);
    m_preview->setMinimumHeight(wide ? 0 : 180);
}

void CockpitSoonTile::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Works only when the width crosses wideFrom or when m_wide and the real direction disagree.
    // The second test matters at the start: the constructor lays out left to right, so a narrow
    // tile whose flag already says narrow would otherwise never be stacked.
    if ((width() >= wideFrom) != m_wide
        || m_body->direction() != (m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        applyWidth(width());
}

void CockpitSoonTile::paintEvent(QPaintEvent*)
{
    const theme::MebrixTheme& tokens = theme::tokens();
    const auto& c = tokens.colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // Moved in by half a unit so that the border, 1 wide, lies fully inside the widget.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor fill = tokens.dark ? theme::mix(c.background, c.surfaceRaised, 0.85) : c.background;
    // The accent is mixed in with twice the weight on a dark theme, 0.10 against 0.05.
    if (isClickable() && m_hovered)
        fill = theme::mix(fill, c.accent, tokens.dark ? 0.10 : 0.05);
    p.fillPath(outline, fill);
    p.setPen(QPen(isClickable() && m_hovered ? theme::withOpacity(c.accent, 0.6) : c.border, 1));
    p.drawPath(outline);
}

void CockpitSoonTile::enterEvent(QEnterEvent* event)
{
    if (isClickable()) {
        m_hovered = true;
        update();
    }
    QFrame::enterEvent(event);
}

void CockpitSoonTile::leaveEvent(QEvent* event)
{
    // Cleared without asking isClickable, so the highlight cannot remain after the pointer has
    // gone.
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

void CockpitSoonTile::mousePressEvent(QMouseEvent* event)
{
    // Taken, so that the release comes here too.
    if (isClickable() && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void CockpitSoonTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Released outside the tile, the click is cancelled. The position is relative to this widget,
    // as is rect().
    if (isClickable() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Calling an empty std::function throws, so the isClickable test has to stay in front of
        // this.
        m_action();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

} // namespace mebrix::screens
