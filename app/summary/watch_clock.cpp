/*
 * Implements the watch's clock with the steady clock and its timers with QTimer. start stores the
 * callback, and the timeout handler calls whichever was stored last.
 */
#include "summary/watch_clock.h"

#include <QTimer>

namespace mebrix::summary {

namespace {

class QtWatchTimer final : public WatchTimer {
public:
    QtWatchTimer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (m_tick)
                m_tick();
        });
    }

    void start(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        m_tick = std::move(tick);
        // Starting a running QTimer again would restart its countdown; with the same interval only
        // the callback is replaced, so frequent start calls cannot keep postponing the tick.
        if (!m_timer.isActive() || m_timer.intervalAsDuration() != interval) {
            m_timer.setInterval(interval);
            m_timer.start();
        }
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_tick;
};

class SystemWatchClock final : public WatchClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    std::unique_ptr<WatchTimer> createTimer() override { return std::make_unique<QtWatchTimer>(); }
};

} // namespace

std::shared_ptr<WatchClock> WatchClock::system()
{
    return std::make_shared<SystemWatchClock>();
}

} // namespace mebrix::summary
