#pragma once

#include "summary/watch_clock.h"

#include <QList>
#include <QPointer>
#include <memory>

// Virtual time for the meeting screen's poll: now() moves only when the test says so, and timers
// fire only when the test fires them.
class FakeClock final : public mebrix::summary::WatchClock {
public:
    class Timer final : public mebrix::summary::WatchTimer {
    public:
        explicit Timer(FakeClock* clock)
            : m_clock(clock)
        {
        }
        ~Timer() override { m_clock->m_timers.removeAll(this); }
        void start(std::chrono::milliseconds interval, std::function<void()> tick) override
        {
            if (m_active)
                return;
            m_interval = interval;
            m_tick = std::move(tick);
            m_active = true;
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }
        std::chrono::milliseconds interval() const { return m_interval; }
        void fire()
        {
            if (m_active && m_tick)
                m_tick();
        }

    private:
        FakeClock* m_clock;
        std::function<void()> m_tick;
        std::chrono::milliseconds m_interval { 0 };
        bool m_active = false;
    };

    TimePoint now() const override { return m_now; }
    std::unique_ptr<mebrix::summary::WatchTimer> createTimer() override
    {
        auto timer = std::make_unique<Timer>(this);
        m_timers.append(timer.get());
        return timer;
    }
    // Moves time on by one interval of every active timer and fires them.
    void advance(std::chrono::milliseconds by)
    {
        m_now += by;
        const QList<Timer*> timers = m_timers;
        for (Timer* timer : timers)
            if (timer->isActive() && timer->interval() <= by)
                timer->fire();
    }
    const QList<Timer*>& timers() const { return m_timers; }

private:
    TimePoint m_now = std::chrono::steady_clock::now();
    QList<Timer*> m_timers;
};
