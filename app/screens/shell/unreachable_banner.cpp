/*
 * Shows a tinted strip with a message and a turning spinner while the reachability watch reports
 * false. The watch sets the visibility, and showing, hiding and a change of the reduced motion
 * setting all pass through refreshSpin, which alone starts and stops the timer. The timer merely
 * requests repaints; the spinner works out its angle from the elapsed time, so a late tick makes
 * it jump ahead instead of turning more slowly.
 */
#include "screens/shell/unreachable_banner.h"

#include "controls/busy_spinner.h"
#include "l10n/active_language.h"
#include "screens/shell/reachability_scope.h"
#include "screens/shell/reachability_texts.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "theme/system_appearance.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <cmath>

namespace mebrix::screens {

namespace {

// The spinner is painted by the banner's own timer.
class SpinnerDot final : public QWidget {
public:
    // Keeps references to the banner's clock and timer, so each paint sees their present state. It
    // can only be used inside the banner that holds both.
    SpinnerDot(const QElapsedTimer& clock, const QTimer& timer, QWidget* parent)
        : QWidget(parent)
        , m_clock(clock)
        , m_timer(timer)
    {
        setFixedSize(UnreachableBanner::spinnerPixels, UnreachableBanner::spinnerPixels);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The remainder keeps the angle within one turn: 400 degrees become 40. While the timer is
        // stopped, as with reduced motion, a fixed angle gives a still picture.
        const qreal angle = m_timer.isActive() && m_clock.isValid()
            ? std::fmod(m_clock.elapsed() * controls::kSpinnerDegreesPerMs, 360.0)
            : 90.0;
        QPainter painter(this);
        painter.drawPixmap(
            0, 0, controls::busySpinnerFrame(width(), devicePixelRatioF(), theme::colors().warning, angle));
    }

private:
    const QElapsedTimer& m_clock;
    const QTimer& m_timer;
};

} // namespace

UnreachableBanner::UnreachableBanner(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("unreachableBanner"));
    setAttribute(Qt::WA_StyledBackground, false);
    m_spinner = new SpinnerDot(m_clock, m_spin, this);
    m_label->setFont(theme::MebrixTypography::font(theme::TextStyle::BodyMedium));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAccessibleDescription(QString());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 9, 20, 9);
    row->setSpacing(10);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // This gives about 60 repaints a second; another interval changes the smoothness, not the
    // speed of the turn.
    m_spin.setInterval(16);
    connect(&m_spin, &QTimer::timeout, m_spinner, qOverload<>(&QWidget::update));
    connect(&theme::SystemAppearance::instance(), &theme::SystemAppearance::reducedMotionChanged, this,
        &UnreachableBanner::refreshSpin);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &UnreachableBanner::retranslate);
    retranslate();
    setVisible(false);
    // Created last because its callback uses the spinner and the timer, which must be ready even
    // if it reports at once. The banner has been hidden just before and stays so until a report
    // says otherwise.
    m_watch = new ReachabilityWatch(this, [this](bool reachable) { reachabilityChanged(reachable); });
}

void UnreachableBanner::reachabilityChanged(bool reachable)
{
    setVisible(!reachable);
    refreshSpin();
}

void UnreachableBanner::retranslate()
{
    m_label->setText(unreachableBannerText());
    // The accessible name is copied from the label, so it has to be set again whenever the text
    // changes.
    setAccessibleName(m_label->text());
}

void UnreachableBanner::refreshSpin()
{
    // isVisible is also false while a parent is hidden, so the timer rests although the banner
    // itself is set to show; showEvent starts it once the banner really appears.
    const bool spin = isVisible() && !theme::reducedMotion();
    // The clock starts only together with an idle timer. One change of visibility can call this
    // method twice, and restarting each time would throw the spinner back to its first angle.
    if (spin && !m_spin.isActive()) {
        m_clock.start();
        m_spin.start();
    } else if (!spin) {
        m_spin.stop();
    }
    // Repaints after a stop too, so that the still angle replaces the last moving one.
    m_spinner->update();
}

void UnreachableBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshSpin();
}

void UnreachableBanner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refreshSpin();
}

void UnreachableBanner::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter painter(this);
    painter.fillRect(rect(), theme::mix(colors.background, colors.warning, 0.16));
    // Painted after the tint so that it lies on top: a line one pixel high along the lower edge,
    // at y = 39 for a height of 40.
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme::withOpacity(colors.warning, 0.45));
}

} // namespace mebrix::screens
