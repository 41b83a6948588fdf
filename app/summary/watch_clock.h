#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace mebrix::summary {

// A repeating timer as the job watch uses it; the real one is a QTimer.
class WatchTimer {
public:
    virtual ~WatchTimer() = default;
    // Calls `tick` every `interval` until stopped; a running timer keeps its rhythm.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Time and timers of the job watch, so tests can run its minutes in milliseconds.
class WatchClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~WatchClock() = default;
    virtual TimePoint now() const = 0;
    virtual std::unique_ptr<WatchTimer> createTimer() = 0;

    // The steady clock and QTimers on the current thread's event loop.
    static std::shared_ptr<WatchClock> system();
};

} // namespace mebrix::summary
