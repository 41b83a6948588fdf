/*
 * Drives animations with a timer that runs only while the owner wants frames and reduced motion is
 * off. Both conditions meet in update(), which starts or stops timer and clock together.
 */
#include "widgets/frame_ticker.h"

#include "theme/system_appearance.h"

#include <algorithm>

namespace mebrix::widgets {

namespace {
constexpr int kFrameMs = 16;
constexpr double kMaxStep = 0.05;
} // namespace

FrameTicker::FrameTicker(QObject* parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::onTimeout);
    connect(&theme::SystemAppearance::instance(), &theme::SystemAppearance::reducedMotionChanged, this,
        [this](bool reduced) {
            // Runs before the signal, so listeners already see the new isRunning() state.
            update();
            Q_EMIT motionAllowedChanged(!reduced);
        });
}

void FrameTicker::setWanted(bool wanted)
{
    m_wanted = wanted;
    update();
}

void FrameTicker::update()
{
    const bool run = m_wanted && !theme::reducedMotion();
    // Leaves a running clock untouched, so repeated calls do not shorten the next step.
    if (run == m_timer.isActive())
        return;
    if (run) {
        m_sinceLast.start();
        m_timer.start();
    } else {
        m_timer.stop();
        m_sinceLast.invalidate();
    }
}

void FrameTicker::onTimeout()
{
    const qint64 ns = m_sinceLast.nsecsElapsed();
    m_sinceLast.restart();
    // Only the step is capped. After a 200 ms stall dt is 0.05, while m_elapsedMs grows by the
    // full 200.
    const double dt = std::min(kMaxStep, double(ns) / 1e9);
    m_elapsedMs += double(ns) / 1e6;
    Q_EMIT tick(dt);
}

} // namespace mebrix::widgets
