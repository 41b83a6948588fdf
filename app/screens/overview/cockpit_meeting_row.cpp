/*
 * Derives a short state from a meeting and paints the meeting as one button row. The state is
 * fixed when the row is built, so a changed meeting needs a new row, while wording, colours and
 * fonts are looked up again at each paint. Hover events drive m_hover between 0 and 1, and
 * paintEvent turns that value into the strength of the tint. Clicks leave through the signal
 * inherited from QAbstractButton.
 */
#include "screens/overview/cockpit_meeting_row.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "theme/system_appearance.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {
constexpr int kRowHeight = 46;
constexpr int kSidePadding = 16;
} // namespace

CockpitState cockpitState(const meetings::Meeting& meeting, bool recordingRunning)
{
    // Both conditions are needed. A meeting still marked as recording while no recording runs in
    // this app falls through to the checks below and can end up as processing or done.
    if (recordingRunning && meeting.status == meetings::MeetingStatus::recording)
        return CockpitState::recording;
    // Tested before isProcessing, so a failed meeting is reported as failed whatever that call
    // returns.
    if (meeting.processingStage == meetings::ProcessingStage::failed)
        return CockpitState::notProcessed;
    if (meeting.isProcessing())
        return CockpitState::processing;
    return CockpitState::done;
}

QString cockpitStateLabel(CockpitState state)
{
    switch (state) {
    case CockpitState::recording:
        return L::pick(u"Aufnahme läuft"_s, u"recording"_s);
    case CockpitState::notProcessed:
        return L::pick(u"nicht verarbeitet"_s, u"not processed"_s);
    case CockpitState::processing:
        return L::pick(u"wird verarbeitet"_s, u"processing"_s);
    // Leaves the switch for the return at the end, which gives the function a result on every
    // path.
    case CockpitState::done:
        break;
    }
    return L::pick(u"fertig"_s, u"done"_s);
}

// The state is computed from m_meeting because the parameter has already been moved from. This
// relies on m_meeting being declared before m_state, since members are initialised in declaration
// order.
CockpitMeetingRow::CockpitMeetingRow(
    meetings::Meeting meeting, MeetingDotLook dot, bool recordingRunning, QWidget* parent)
    : QAbstractButton(parent)
    , m_meeting(std::move(meeting))
    , m_dot(std::move(dot))
    , m_state(cockpitState(m_meeting, recordingRunning))
{
    setObjectName(u"cockpitRow-"_s + m_meeting.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Without this attribute Qt sends no HoverEnter and HoverLeave, and event() would have nothing
    // to react to.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title is device text: shown as drawn plain text, in the tooltip escaped.
    setToolTip(m_meeting.title.toHtmlEscaped());
    // The painted text is looked up in paintEvent, so a repaint is enough for it; the accessible
    // name is a stored string and has to be built again.
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, [this] {
        refreshName();
        update();
    });
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    refreshName();
}

void CockpitMeetingRow::refreshName()
{
    setAccessibleName(m_meeting.title + u", "_s + stateText());
}

QColor CockpitMeetingRow::stateColor() const
{
    const auto& colors = theme::colors();
    switch (m_state) {
    // Both states share the error colour; the wording beside it tells them apart.
    case CockpitState::recording:
    case CockpitState::notProcessed:
        return colors.error;
    case CockpitState::processing:
        return colors.accent;
    case CockpitState::done:
        break;
    }
    return colors.textMuted;
}

QSize CockpitMeetingRow::sizeHint() const
{
    // With the fixed vertical policy this height is binding, while the width is just a wish that
    // the layout may stretch.
    return { 320, kRowHeight };
}

QSize CockpitMeetingRow::minimumSizeHint() const
{
    return { 160, kRowHeight };
}

void CockpitMeetingRow::hoverTo(qreal target)
{
    // The running animation is dropped first, so two of them do not write m_hover in turn. The new
    // one starts from the value reached: leaving at 0.4 fades from 0.4 to 0 without a jump.
    if (m_hoverAnimation) {
        m_hoverAnimation->stop();
        m_hoverAnimation->deleteLater();
        m_hoverAnimation = nullptr;
    }
    if (theme::reducedMotion() || !isVisible()) {
        m_hover = target;
        update();
        return;
    }
    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(120);
    m_hoverAnimation->setStartValue(m_hover);
    m_hoverAnimation->setEndValue(target);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hover = value.toReal();
        update();
    });
    m_hoverAnimation->start();
}

bool CockpitMeetingRow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        hoverTo(1);
        break;
    case QEvent::HoverLeave:
        hoverTo(0);
        break;
    default:
        break;
    }
    // The hover cases also go on to the base class, which still has its own handling to do.
    return QAbstractButton::event(event);
}

void CockpitMeetingRow::keyPressEvent(QKeyEvent* event)
{
    // Enter clicks as soon as it is pressed. Space goes to the base class, which clicks on
    // release.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CockpitMeetingRow::paintEvent(QPaintEvent*)
{
    const theme::MebrixTheme& tokens = theme::tokens();
    const auto& colors = tokens.colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Rows stacked without spacing still show a gap: a tint in a row 46 high is 42 high, which
    // leaves 4 between two neighbours.
    const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
    if (m_hover > 0) {
        QPainterPath path;
        path.addRoundedRect(box, 8, 8);
        // The strength follows the animation: halfway through, a light theme gives 0.07 * 0.5 =
        // 0.035.
        p.fillPath(path, theme::withOpacity(colors.accent, (tokens.dark ? 0.14 : 0.07) * m_hover));
    }
    if (hasFocus()) {
        p.setPen(QPen(colors.accent, 1.5));
        p.setBrush(Qt::NoBrush);
        // Half of the 1.5 wide pen lies on either side of the path, so the inset of 0.75 keeps the
        // ring inside the box.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
    const qreal mid = height() / 2.0;
    // The centre at 16 + 4.5 = 20.5 lets a dot 9 wide run from 16 to 25, flush with the side
    // padding.
    paintMeetingDot(p, QPointF(kSidePadding + 4.5, mid), m_dot, 9);

    const QFont stateFont = MebrixTypography::font(TextStyle::BodySmall);
    const QString state = stateText();
    // The state is measured first and keeps its full width; the title gets what is left.
    const int stateWidth = QFontMetrics(stateFont).horizontalAdvance(state);
    const int right = width() - kSidePadding;
    p.setFont(stateFont);
    p.setPen(stateColor());
    p.drawText(QRect(right - stateWidth, 0, stateWidth, height()), Qt::AlignVCenter | Qt::AlignRight, state);

    const QFont titleFont = MebrixTypography::font(TextStyle::BodyMedium);
    const int titleLeft = kSidePadding + 9 + 12;
    // At a width of 320 and a state 60 wide, right is 304, the title starts at 37 and gets 304 -
    // 60 - 16 - 37 = 191. At 160 with a state 100 wide the sum is -9, which qMax turns into 0.
    const int titleWidth = qMax(0, right - stateWidth - 16 - titleLeft);
    p.setFont(titleFont);
    p.setPen(colors.text);
    // Shortened with the same font it is drawn in, or the measured width would not match the
    // painted one.
    const QString title = QFontMetrics(titleFont).elidedText(m_meeting.title, Qt::ElideRight, titleWidth);
    p.drawText(QRect(titleLeft, 0, titleWidth, height()),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
}

} // namespace mebrix::screens
