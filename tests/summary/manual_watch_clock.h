#pragma once

#include "summary/watch_clock.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace mebrix::testing {

// A clock whose time moves only when the test says so; its timers fire inside advance(), in
// time order, so minutes of polling run in microseconds.
class ManualWatchClock final : public summary::WatchClock {
public:
    TimePoint now() const override { return m_now; }

    std::unique_ptr<summary::WatchTimer> createTimer() override
    {
        auto timer = std::make_unique<Timer>(*this);
        m_timers->push_back(timer.get());
        return timer;
    }

    // Moves time forward by `step`, firing every timer that comes due on the way.
    void advance(std::chrono::milliseconds step)
    {
        const TimePoint target = m_now + step;
        for (;;) {
            Timer* next = nullptr;
            for (Timer* timer : *m_timers) {
                if (timer->active && timer->due <= target && (!next || timer->due < next->due))
                    next = timer;
            }
            if (!next)
                break;
            m_now = next->due;
            next->due += next->interval;
            ++m_fired;
            auto tick = next->tick; // the tick may stop or restart its own timer
            tick();
        }
        m_now = target;
    }

    int fired() const { return m_fired; }

private:
    struct Timer final : summary::WatchTimer {
        explicit Timer(ManualWatchClock& clock)
            : timers(clock.m_timers)
            , clock(&clock)
        {
        }
        ~Timer() override { std::erase(*timers, this); }
        void start(std::chrono::milliseconds every, std::function<void()> onTick) override
        {
            tick = std::move(onTick);
            if (active && every == interval)
                return;
            interval = every;
            due = clock->m_now + every;
            active = true;
        }
        void stop() override { active = false; }
        bool isActive() const override { return active; }

        std::shared_ptr<std::vector<Timer*>> timers;
        ManualWatchClock* clock;
        bool active = false;
        std::chrono::milliseconds interval { 0 };
        TimePoint due {};
        std::function<void()> tick;
    };

    TimePoint m_now {};
    std::shared_ptr<std::vector<Timer*>> m_timers = std::make_shared<std::vector<Timer*>>();
    int m_fired = 0;
};

} // namespace mebrix::testing
