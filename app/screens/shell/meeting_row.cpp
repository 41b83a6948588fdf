/*
 * Draws a meeting as a clickable row or card, and the header above a group, as buttons that paint
 * themselves. Measuring and painting both rest on titleLines(), so the height reserved in
 * heightForWidth() fits the lines that paintEvent() draws; dotRect() likewise places the dot, its
 * ring and the tooltip area. Summary activity comes from outside: followJobWatch() ties a list to
 * the scope's watch, and a change there runs showSummaryRings(), which turns the rings on or off
 * through setSummaryBusy().
 */
#include "screens/shell/meeting_row.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/shell/job_watch_scope.h"
#include "screens/shell/shell_icons.h"
#include "summary/job_watch.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "theme/system_appearance.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSequentialAnimationGroup>
#include <QTextLayout>
#include <QToolTip>
#include <QVariantAnimation>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPadX = 12;
constexpr int kPadY = 8;
// Room from the left padding to the text: the 14-pixel box of dotRect() and a gap of 8.
constexpr int kDotColumn = 22;

} // namespace

QString meetingGroupLabel(const grouping::MeetingGroup& group)
{
    // A time bucket takes precedence over a project; a group with neither gets the label for
    // meetings without one.
    if (group.bucket) {
        switch (*group.bucket) {
        case grouping::MeetingTimeBucket::today:
            return L::pick(u"Heute"_s, u"Today"_s);
        case grouping::MeetingTimeBucket::thisWeek:
            return L::pick(u"Diese Woche"_s, u"This week"_s);
        case grouping::MeetingTimeBucket::thisMonth:
            return L::pick(u"Diesen Monat"_s, u"This month"_s);
        case grouping::MeetingTimeBucket::older:
            return L::pick(u"Älter"_s, u"Earlier"_s);
        }
    }
    if (group.project)
        return group.project->name;
    return L::pick(u"Ohne Projekt"_s, u"No project"_s);
}

MeetingRow::MeetingRow(meetings::Meeting meeting, MeetingDotLook dot, Kind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_meeting(std::move(meeting))
    , m_dot(std::move(dot))
    , m_kind(kind)
{
    setFocusPolicy(Qt::StrongFocus);
    // Requests the hover events that event() turns into repaints; without them the tint would lag
    // behind the mouse.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Except in a card, the title may wrap to a second line, so the height depends on the width
    // the layout grants.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    // Accessible texts are stored strings, so a repaint alone would leave them in the old
    // language.
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, [this] {
        refreshName();
        update();
    });
    refreshName();
}

void MeetingRow::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    setCursor(current ? Qt::ArrowCursor : Qt::PointingHandCursor);
    refreshName();
    update();
}

QString MeetingRow::timeText() const
{
    return L::active().dateTimeMinutes(m_meeting.createdAt);
}

void MeetingRow::refreshName()
{
    setAccessibleName(m_meeting.title);
    QString description = timeText();
    if (m_current)
        description += L::pick(u", geöffnet"_s, u", open"_s);
    setAccessibleDescription(description);
}

// Fits the title into `width` and returns its rows joined by line feeds, which paintEvent() splits
// again. `lineCount` must not be null; it receives at least 1. A card, or a width of zero or less,
// gives a single elided row.
QString MeetingRow::titleLines(int width, int* lineCount) const
{
    const QFont font
        = MebrixTypography::font(m_kind == Kind::sidebar ? TextStyle::BodyMedium : TextStyle::TitleMedium);
    const QFontMetrics metrics(font);
    if (m_kind == Kind::card || width <= 0) {
        *lineCount = 1;
        return metrics.elidedText(m_meeting.title, Qt::ElideRight, std::max(0, width));
    }
    // Up to two lines; the second ends in "…" when the title goes on.
    QTextLayout layout(m_meeting.title, font);
    // The layout serves only to find the line breaks; the text is drawn row by row in
    // paintEvent().
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // Takes the whole rest of the title, not just what the layout put on this line, so
            // that elidedText() can see there is more and add the "…".
            lines << metrics.elidedText(m_meeting.title.mid(line.textStart()), Qt::ElideRight, width);
            consumed = m_meeting.title.size();
        } else {
            // Removes the space at which the line was broken.
            lines << m_meeting.title.mid(line.textStart(), line.textLength()).trimmed();
            consumed = line.textStart() + line.textLength();
        }
    }
    layout.endLayout();
    Q_UNUSED(consumed);
    *lineCount = std::max<int>(1, int(lines.size()));
    return lines.join(u'\n');
}

int MeetingRow::heightForWidth(int width) const
{
    const qreal titleHeight = MebrixTypography::lineSpacing(
        m_kind == Kind::sidebar ? TextStyle::BodyMedium : TextStyle::TitleMedium);
    const qreal timeHeight = MebrixTypography::lineSpacing(TextStyle::BodySmall);
    int lines = 1;
    // Must give the same width as textWidth in paintEvent(), or the title could wrap differently
    // there. A sidebar row of 240 pixels leaves 240 - 24 - 22 = 194; a card gives up 28 more for
    // its chevron, leaving 166.
    titleLines(width - kPadX * 2 - kDotColumn - (m_kind == Kind::card ? 28 : 0), &lines);
    const int pad = m_kind == Kind::card ? 12 : kPadY;
    // The 2 is the gap above the time. Rounding up keeps a fraction of a pixel from being cut off.
    return int(std::ceil(pad * 2 + titleHeight * lines + 2 + timeHeight));
}

QSize MeetingRow::sizeHint() const
{
    // A width of zero leaves no room to measure text, so the height is then worked out for 240
    // pixels.
    return { 240, heightForWidth(width() > 0 ? width() : 240) };
}

QSize MeetingRow::minimumSizeHint() const
{
    return { 120, heightForWidth(width() > 0 ? width() : 240) };
}

QRectF MeetingRow::dotRect() const
{
    const int pad = m_kind == Kind::card ? 12 : kPadY;
    const qreal titleHeight = MebrixTypography::lineSpacing(
        m_kind == Kind::sidebar ? TextStyle::BodyMedium : TextStyle::TitleMedium);
    // Centres the 14-pixel box on the first title row, however many follow. With a title height of
    // 20 and a padding of 8 the top is 8 + 10 - 7 = 11 and the centre 18.
    return QRectF(kPadX, pad + titleHeight / 2 - 7, 14, 14);
}

void MeetingRow::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel border on whole pixels instead of blurring it across
    // two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    const bool hovered = underMouse() && !m_current;
    // A card takes this branch even when current, so it gets no accent fill; only its title
    // changes colour.
    if (m_kind == Kind::card) {
        painter.fillPath(
            shape, hovered ? theme::mix(colors.surfaceRaised, colors.accent, 0.06) : colors.surfaceRaised);
        painter.setPen(QPen(colors.border, 1));
        painter.drawPath(shape);
    } else if (m_current) {
        painter.fillPath(shape, theme::withOpacity(colors.accent, 0.16));
    } else if (hovered) {
        painter.fillPath(shape, theme::withOpacity(colors.text, 0.06));
    }
    if (hasFocus()) {
        painter.setPen(QPen(colors.accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }

    paintMeetingDot(painter, dotRect().center(), m_dot);
    if (m_summaryBusy)
        paintSummaryRing(painter, dotRect().center(), m_ringPhase);

    const int pad = m_kind == Kind::card ? 12 : kPadY;
    const int textLeft = kPadX + kDotColumn;
    const int textWidth = width() - textLeft - kPadX - (m_kind == Kind::card ? 28 : 0);
    const TextStyle titleStyle = m_kind == Kind::sidebar ? TextStyle::BodyMedium : TextStyle::TitleMedium;
    const qreal titleHeight = MebrixTypography::lineSpacing(titleStyle);
    int lines = 1;
    const QString title = titleLines(textWidth, &lines);
    painter.setFont(MebrixTypography::font(titleStyle));
    painter.setPen(m_current ? colors.accent : colors.text);
    const QFontMetricsF titleMetrics(painter.font());
    const QStringList titleRows = title.split(u'\n');
    for (int i = 0; i < titleRows.size(); ++i) {
        // Centres the glyphs in the row. With a height of 20, ascent 12 and descent 4 the baseline
        // is (20 + 12 - 4) / 2 = 14 below the row's top, leaving 2 pixels above and 2 below.
        const qreal baseline
            = pad + titleHeight * i + (titleHeight + titleMetrics.ascent() - titleMetrics.descent()) / 2;
        painter.drawText(QPointF(textLeft, baseline), titleRows[i]);
    }
    painter.setFont(MebrixTypography::font(TextStyle::BodySmall));
    painter.setPen(colors.textMuted);
    const QFontMetricsF timeMetrics(painter.font());
    const qreal timeHeight = MebrixTypography::lineSpacing(TextStyle::BodySmall);
    // Counts the rows really drawn and uses the same gap of 2 as heightForWidth().
    const qreal timeTop = pad + titleHeight * titleRows.size() + 2;
    painter.drawText(
        QPointF(textLeft, timeTop + (timeHeight + timeMetrics.ascent() - timeMetrics.descent()) / 2),
        timeMetrics.elidedText(timeText(), Qt::ElideRight, textWidth));
    if (m_kind == Kind::card) {
        const QPixmap chevron
            = shellPixmap(ShellIcon::chevronRight, colors.textMuted, 18, devicePixelRatioF());
        painter.drawPixmap(QPointF(width() - kPadX - 18, (height() - 18) / 2.0), chevron);
    }
}

void MeetingRow::setSummaryBusy(bool busy)
{
    // showSummaryRings() calls this on any change of the watch. Without the early return a running
    // swing would start over each time.
    if (busy == m_summaryBusy)
        return;
    m_summaryBusy = busy;
    // Takes the two halves along, as they are children of the group, so no late value can move
    // m_ringPhase. Deleting null does nothing.
    delete m_ring;
    m_ring = nullptr;
    m_ringPhase = 0.5; // where it stands when motion is reduced
    if (busy && !theme::reducedMotion()) {
        // Back and forth, each way easing out.
        auto* swing = new QSequentialAnimationGroup(this);
        // The halves run in turn, 900 ms from 0 to 1 and 900 ms back, so a round takes 1.8 seconds
        // and repeats until the group is deleted.
        for (const auto& [from, to] : { std::pair { 0.0, 1.0 }, std::pair { 1.0, 0.0 } }) {
            auto* half = new QVariantAnimation(swing);
            half->setStartValue(from);
            half->setEndValue(to);
            half->setDuration(900);
            half->setEasingCurve(QEasingCurve::OutCubic);
            connect(half, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                m_ringPhase = value.toReal();
                // Repaints only around the ring. It reaches 7.5 plus half its 1.6 pen, 8.3 pixels
                // from the centre, and the box grown by 6 reaches 13.
                update(dotRect().adjusted(-6, -6, 6, 6).toAlignedRect());
            });
            swing->addAnimation(half);
        }
        swing->setLoopCount(-1);
        swing->start();
        m_ring = swing;
    }
    update();
}

// A null watch turns the ring off in all the rows given.
void showSummaryRings(const QList<MeetingRow*>& rows, const summary::JobWatch* watch)
{
    for (MeetingRow* row : rows)
        row->setSummaryBusy(watch && watch->isBusy(row->meeting().id));
}

void followJobWatch(
    QWidget* list, const QList<meetings::Meeting>& meetings, const std::function<QList<MeetingRow*>()>& rows)
{
    summary::JobWatch* watch = JobWatchScope::maybeOf(list);
    if (!watch)
        return;
    static const char* const kFollowing = "followsJobWatch";
    // The property marks the list as connected, so a later call with new meetings does not connect
    // twice. The `rows` of the first call goes on serving the signal, so it has to look up the
    // current rows whenever it runs. With the list as context the connection ends when the list is
    // destroyed.
    if (!list->property(kFollowing).toBool()) {
        list->setProperty(kFollowing, true);
        QObject::connect(
            watch, &summary::JobWatch::changed, list, [watch, rows] { showSummaryRings(rows(), watch); });
    }
    watch->observeSessions(meetings);
    // Rows built since the last change would otherwise get their ring only at the next signal.
    showSummaryRings(rows(), watch);
}

bool MeetingRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip
            = m_summaryBusy ? L::pick(u"Zusammenfassung läuft"_s, u"Summary in progress"_s) : m_dotTip;
        // The target grows by 4 pixels on each side, from 14 to 22, as the dot alone is hard to
        // hit.
        if (!tip.isEmpty() && dotRect().adjusted(-4, -4, 4, 4).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), tip, this);
            return true;
        }
        // Away from the dot, or without a text, a tip still on show is taken down. Returning true
        // keeps the base class from handling the tooltip as well.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

void MeetingRow::keyPressEvent(QKeyEvent* event)
{
    // Both keys act like a mouse click. The return keeps the base class from handling the same key
    // press a second time.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

GroupHeader::GroupHeader(QString label, int count, bool collapsed, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(std::move(label))
    , m_count(count)
    , m_collapsed(collapsed)
    , m_arrowAngle(collapsed ? -90 : 0)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_label);
    setAccessibleDescription(L::active().meetingCount(count));
    setToolTip(collapsed ? L::pick(u"Gruppe ausklappen"_s, u"Expand group"_s)
                         : L::pick(u"Gruppe einklappen"_s, u"Collapse group"_s));
    setCheckable(false);
}

// Plays the turn into the state the header already has: a collapsed one starts at 0, pointing
// down, and ends at -90, pointing right. With reduced motion the angle set in the constructor
// stays.
void GroupHeader::turnArrowFromOtherState()
{
    if (theme::reducedMotion())
        return;
    auto* turn = new QVariantAnimation(this);
    turn->setStartValue(m_collapsed ? 0.0 : -90.0);
    turn->setEndValue(m_collapsed ? -90.0 : 0.0);
    turn->setDuration(120);
    turn->setEasingCurve(QEasingCurve::OutCubic);
    connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_arrowAngle = value.toReal();
        update();
    });
    // Set before the start, so a paint ahead of the first step does not flash the final angle.
    m_arrowAngle = turn->startValue().toReal();
    // The animation deletes itself at the end; as a child of the header it also goes if the header
    // is destroyed earlier.
    turn->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize GroupHeader::sizeHint() const
{
    return { 200, int(std::ceil(MebrixTypography::lineSpacing(TextStyle::LabelLarge))) + 14 };
}

void GroupHeader::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal mid = height() / 2.0;
    painter.save();
    // Moves the origin to the middle of the arrow, so it turns about its own centre; the 16-pixel
    // pixmap is therefore drawn from -8.
    painter.translate(QPointF(10, mid));
    painter.rotate(m_arrowAngle);
    painter.drawPixmap(
        QPointF(-8, -8), shellPixmap(ShellIcon::chevronDown, colors.textMuted, 16, devicePixelRatioF()));
    painter.restore();
    painter.setFont(MebrixTypography::font(TextStyle::LabelLarge));
    const QFontMetricsF label(painter.font());
    const qreal baseline = mid + (label.ascent() - label.descent()) / 2;
    painter.setPen(colors.text);
    qreal x = 26;
    // Keeps 120 pixels for the left inset, the count and the line: a header 200 wide gives the
    // label at most 80. Below 120 the limit is 0 instead of negative.
    const QString text = label.elidedText(m_label, Qt::ElideRight, std::max(0, width() - 120));
    painter.drawText(QPointF(x, baseline), text);
    // Advances by the elided text, so the count sits right behind what is really shown.
    x += label.horizontalAdvance(text) + 8;
    painter.setFont(MebrixTypography::font(TextStyle::BodySmall));
    painter.setPen(colors.textMuted);
    const QString count = QString::number(m_count);
    painter.drawText(QPointF(x, baseline), count);
    x += QFontMetricsF(painter.font()).horizontalAdvance(count) + 10;
    // The line fills the rest up to 4 pixels before the right edge, and has no width when the text
    // leaves no room.
    painter.fillRect(QRectF(x, mid, std::max(0.0, width() - x - 4), 1), colors.border);
    if (hasFocus()) {
        painter.setPen(QPen(colors.accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void GroupHeader::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace mebrix::screens
