/*
 * Provides the playback controls of a recording without playing anything itself. User actions
 * leave as signals (toggleRequested, seekRequested), and the owner reports the outcome back
 * through setPlaying(), setPosition() and setDuration(). SeekTrack handles mouse and keys on its
 * own instead of using QSlider's handling, and reports a drag in progress through dragChanged, so
 * the bar can show the time under the pointer while the real position moves on. Times are in
 * milliseconds throughout.
 */
#include "widgets/audio_player_bar.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace mebrix::widgets {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

namespace {

constexpr int kBarHeight = 40;
constexpr int kTrackHeight = 24;
constexpr milliseconds kKeyStep { 5000 };
constexpr milliseconds kPageStep { 30000 };

// Play triangle or pause bars, drawn in the given colour.
QIcon playbackIcon(bool pause, const QColor& color, qreal devicePixelRatio)
{
    const int size = 16;
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    // Set before painting, so the shapes below can use 16 x 16 coordinates at any scale; at ratio
    // 1.5 the pixmap has 24 x 24 pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (pause) {
        painter.drawRoundedRect(QRectF(3, 2, 3.5, 12), 1, 1);
        painter.drawRoundedRect(QRectF(9.5, 2, 3.5, 12), 1, 1);
    } else {
        QPainterPath triangle;
        triangle.moveTo(4, 2);
        triangle.lineTo(14, 8);
        triangle.lineTo(4, 14);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }
    return QIcon(pixmap);
}

} // namespace

// Fractions of a second are cut off, not rounded, and negative times show as zero. 65999 ms gives
// "01:05"; 3725900 ms is 3725 s and gives "1:02:05", with the hours shown only when there are
// some.
QString formatPlaybackTime(milliseconds time)
{
    const qint64 totalSeconds = std::max<qint64>(0, time.count() / 1000);
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = (totalSeconds / 60) % 60;
    const qint64 seconds = totalSeconds % 60;
    const auto two = [](qint64 value) { return QString::number(value).rightJustified(2, u'0'); };
    if (hours > 0)
        return QString::number(hours) + u':' + two(minutes) + u':' + two(seconds);
    return two(minutes) + u':' + two(seconds);
}

// --- SeekTrack -------------------------------------------------------------------------------

SeekTrack::SeekTrack(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setFixedHeight(kTrackHeight);
    setRange(0, 0);
    // The slider's unit is the millisecond, so the steps are the same 5 and 30 seconds that
    // keyPressEvent() uses.
    setSingleStep(static_cast<int>(kKeyStep.count()));
    setPageStep(static_cast<int>(kPageStep.count()));
    setFocusPolicy(Qt::StrongFocus);
    setTracking(false);
    setCursor(Qt::ArrowCursor);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

QSize SeekTrack::sizeHint() const
{
    return { 200, kTrackHeight };
}

void SeekTrack::setDuration(milliseconds duration)
{
    m_duration = std::max(milliseconds(0), duration);
    const QSignalBlocker quiet(this);
    // QSlider holds int, so the range ends at about 24.8 days. m_duration keeps the full length,
    // and drawing and seeking calculate with that.
    setRange(0, static_cast<int>(std::min<qint64>(m_duration.count(), std::numeric_limits<int>::max())));
    setCursor(seekable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!seekable())
        setDrag(std::nullopt);
    update();
}

void SeekTrack::setPosition(milliseconds position)
{
    // Stored as given, while the slider value is clamped to the current range. A position that
    // arrives before its duration is therefore not lost and can be applied again later.
    m_position = position;
    // The blocker keeps position reports from the owner from going out as valueChanged, as if the
    // user had moved the slider.
    const QSignalBlocker quiet(this);
    setValue(static_cast<int>(std::clamp<qint64>(position.count(), 0, maximum())));
    update();
}

// Clamped, because a drag can leave the track on either side; a track without width gives 0
// instead of dividing by it.
double SeekTrack::fractionAt(double x) const
{
    return width() > 0 ? std::clamp(x / width(), 0.0, 1.0) : 0.0;
}

// Starts, moves or (with nullopt) ends a drag. It emits only on a change, and as a time: 0.25 of
// 120000 ms is reported as 30000 ms.
void SeekTrack::setDrag(std::optional<double> fraction)
{
    if (fraction == m_drag)
        return;
    m_drag = fraction;
    if (fraction)
        Q_EMIT dragChanged(milliseconds(std::llround(*fraction * static_cast<double>(m_duration.count()))));
    else
        Q_EMIT dragChanged(std::nullopt);
    update();
}

// Only asks for the seek. Neither m_position nor the slider value changes here; the knob moves
// once the owner answers with setPosition().
void SeekTrack::commit(milliseconds position)
{
    position = std::clamp(position, milliseconds(0), m_duration);
    Q_EMIT seekRequested(position);
}

void SeekTrack::mousePressEvent(QMouseEvent* event)
{
    if (!seekable() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The focus lets Escape reach this widget during the drag, and losing it cancels the drag.
    setFocus(Qt::MouseFocusReason);
    // The press already starts a drag, so a plain click without movement seeks on release too.
    setDrag(fractionAt(event->position().x()));
    event->accept();
}

void SeekTrack::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag) {
        event->ignore();
        return;
    }
    setDrag(fractionAt(event->position().x()));
    event->accept();
}

void SeekTrack::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_drag || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Released anywhere, also outside the track: the clamped fraction counts.
    const double fraction = fractionAt(event->position().x());
    const milliseconds target(std::llround(fraction * static_cast<double>(m_duration.count())));
    // The drag ends before the seek is requested, so a position set by the receiver shows at once
    // instead of being hidden behind the dragged time.
    setDrag(std::nullopt);
    commit(target);
    event->accept();
}

void SeekTrack::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken only during a drag; otherwise it reaches the default case below and is left
    // to the parent.
    if (m_drag && event->key() == Qt::Key_Escape) {
        setDrag(std::nullopt); // a cancelled drag seeks nowhere
        event->accept();
        return;
    }
    if (!seekable()) {
        event->ignore();
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Steps count from the last position the owner reported, and commit() clamps the result: 118 s
    // plus 5 s in a recording of 120 s requests 120 s, and 3 s minus 5 s requests 0.
    milliseconds target = m_position;
    switch (event->key()) {
    case Qt::Key_Left:
        target += rtl ? kKeyStep : -kKeyStep;
        break;
    case Qt::Key_Right:
        target += rtl ? -kKeyStep : kKeyStep;
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        target -= event->key() == Qt::Key_Down ? kKeyStep : kPageStep;
        break;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        target += event->key() == Qt::Key_Up ? kKeyStep : kPageStep;
        break;
    case Qt::Key_Home:
        target = milliseconds(0);
        break;
    case Qt::Key_End:
        target = m_duration;
        break;
    default:
        event->ignore();
        return;
    }
    commit(target);
    event->accept();
}

void SeekTrack::focusOutEvent(QFocusEvent* event)
{
    // A drag interrupted by losing the focus ends without a seek; the later mouse release finds no
    // drag and is ignored.
    setDrag(std::nullopt);
    QSlider::focusOutEvent(event);
}

void SeekTrack::wheelEvent(QWheelEvent* event)
{
    // Scrolling the meeting page must not move the recording.
    event->ignore();
}

void SeekTrack::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal railHeight = 4;
    const QRectF rail(0, (height() - railHeight) / 2.0, width(), railHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.surfaceRaised);
    painter.drawRoundedRect(rail, railHeight / 2, railHeight / 2);

    double fraction = 0.0;
    // While dragging, the knob follows the pointer and not the playback. With a duration of zero
    // and no drag the fraction stays 0 and no part of the rail is filled.
    if (m_drag)
        fraction = *m_drag;
    else if (m_duration.count() > 0)
        fraction = std::clamp(
            static_cast<double>(m_position.count()) / static_cast<double>(m_duration.count()), 0.0, 1.0);
    const QColor fill = seekable() ? colors.accent : colors.textMuted;
    painter.setBrush(fill);
    painter.drawRoundedRect(
        QRectF(rail.left(), rail.top(), rail.width() * fraction, railHeight), railHeight / 2, railHeight / 2);
    if (seekable()) {
        const qreal knob = hasFocus() || m_drag ? 7 : 5;
        // Keeps the knob's centre one radius away from both ends so that the disc is not cut off:
        // at width 200 and radius 7 it stays between 7 and 193.
        const QPointF centre(std::clamp(rail.width() * fraction, knob, width() - knob), rail.center().y());
        if (hasFocus()) {
            painter.setPen(QPen(colors.accent, 2));
            painter.setBrush(colors.background);
            // The ring reaches 10 pixels from the centre, 9 plus half the pen, and so fits the
            // height of 24.
            painter.drawEllipse(centre, knob + 2, knob + 2);
            painter.setPen(Qt::NoPen);
        }
        painter.setBrush(fill);
        painter.drawEllipse(centre, knob, knob);
    }
}

// --- AudioPlayerBar --------------------------------------------------------------------------

AudioPlayerBar::AudioPlayerBar(QWidget* parent)
    : QWidget(parent)
    , m_button(new QToolButton(this))
    , m_positionLabel(new QLabel(this))
    , m_track(new SeekTrack(this))
    , m_durationLabel(new QLabel(this))
{
    setFixedHeight(kBarHeight);
    m_button->setFixedSize(kBarHeight, kBarHeight);
    m_button->setFocusPolicy(Qt::StrongFocus);
    m_button->setAutoRaise(false);
    const QFont timeFont = theme::MebrixTypography::font(theme::TextStyle::BodySmall);
    for (QLabel* label : { m_positionLabel, m_durationLabel }) {
        label->setFont(timeFont);
        label->setProperty("muted", true);
        // Room for hours from the start, so the track does not change its width when the time
        // passes one hour.
        label->setMinimumWidth(QFontMetrics(timeFont).horizontalAdvance(u"0:00:00"_s) + 4);
        label->setAlignment(Qt::AlignCenter);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_button);
    row->addWidget(m_positionLabel);
    row->addWidget(m_track, 1, Qt::AlignVCenter);
    row->addWidget(m_durationLabel);

    connect(m_button, &QToolButton::clicked, this, &AudioPlayerBar::toggleRequested);
    connect(m_track, &SeekTrack::seekRequested, this, &AudioPlayerBar::seekRequested);
    // Keeps the dragged time apart from m_position; when the drag ends, nullopt brings the real
    // position back into the label.
    connect(m_track, &SeekTrack::dragChanged, this, [this](std::optional<milliseconds> dragged) {
        m_dragged = dragged;
        showPosition();
    });
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &AudioPlayerBar::retranslate);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &AudioPlayerBar::restyle);
    // These calls fill in the first state and need the child widgets created above.
    setDuration(milliseconds(0));
    showPosition();
    retranslate();
    restyle();
}

// May be called during a drag: the new position is stored and handed on, while the label keeps
// showing the dragged time.
void AudioPlayerBar::setPosition(milliseconds position)
{
    m_position = position;
    m_track->setPosition(position);
    showPosition();
}

void AudioPlayerBar::setDuration(milliseconds duration)
{
    m_duration = duration;
    // Disabled seeking is expressed as a duration of zero for the track only. At 90 s the label
    // still reads "01:30", while the track gets 0 and its fill disappears.
    m_track->setDuration(m_seekEnabled ? duration : milliseconds(0));
    m_durationLabel->setText(formatPlaybackTime(duration));
    // Applied again after the new range: the slider value may have been clamped to a shorter one,
    // and widening the range does not restore it.
    m_track->setPosition(m_position);
}

void AudioPlayerBar::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    // Both the button's name and its icon depend on m_playing.
    retranslate();
    restyle();
}

void AudioPlayerBar::setSeekEnabled(bool enabled)
{
    m_seekEnabled = enabled;
    // Runs the stored duration through setDuration() again, which hands the track either the real
    // length or zero.
    setDuration(m_duration);
}

QString AudioPlayerBar::shownPosition() const
{
    return m_positionLabel->text();
}

QString AudioPlayerBar::shownDuration() const
{
    return m_durationLabel->text();
}

void AudioPlayerBar::showPosition()
{
    // A drag in progress takes precedence over the playback position.
    m_positionLabel->setText(formatPlaybackTime(m_dragged.value_or(m_position)));
}

void AudioPlayerBar::retranslate()
{
    const QString action = m_playing ? u"Pause"_s : l10n::L::pick(u"Abspielen"_s, u"Play"_s);
    m_button->setToolTip(action);
    // The button shows only an icon, so screen readers depend on this name.
    m_button->setAccessibleName(action);
    m_track->setAccessibleName(l10n::L::pick(u"Wiedergabeposition"_s, u"Playback position"_s));
    m_positionLabel->setAccessibleName(l10n::L::pick(u"Position"_s, u"Position"_s));
    m_durationLabel->setAccessibleName(l10n::L::pick(u"Dauer"_s, u"Duration"_s));
}

void AudioPlayerBar::restyle()
{
    const auto& colors = theme::colors();
    // Colour and pixel ratio are fixed in the pixmap, just as the colours are in the style sheet
    // below, so a theme change has to build both anew.
    m_button->setIcon(playbackIcon(m_playing, colors.onAccent, devicePixelRatioF()));
    m_button->setIconSize(QSize(16, 16));
    // The first arg() fills %1 with 20, half the button's side, which makes it a circle; the
    // second fills %2 to %4 in one go.
    m_button->setStyleSheet(u"QToolButton { border: none; border-radius: %1px; background: %2; }"
                            u"QToolButton:hover { background: %3; }"
                            u"QToolButton:focus { border: 2px solid %4; }"_s.arg(kBarHeight / 2)
                                .arg(colors.accent.name(),
                                    theme::mix(colors.accent, colors.text, 0.15).name(), colors.text.name()));
}

} // namespace mebrix::widgets
