#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace mebrix::status {

// App-wide view of whether the paired appliance answers at all. Every request of the pinned request
// layer feeds it; the shell installs a knock that runs every 10 seconds while the device counts as
// unreachable. One instance per process (instance()); all calls happen on the UI thread.
class Reachability : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Reachability)
    Q_PROPERTY(bool reachable READ reachable NOTIFY reachableChanged)
    Q_PROPERTY(int consecutiveFailures READ consecutiveFailures)

public:
    static constexpr std::chrono::milliseconds kKnockInterval { 10000 };

    explicit Reachability(QObject* parent = nullptr);
    ~Reachability() override;

    static Reachability& instance();

    bool reachable() const { return m_reachable; }
    int consecutiveFailures() const { return m_failures; }
    // True while the unreachable state has a knock timer running.
    bool retrying() const { return m_retryTimer != nullptr; }

    // Every HTTP answer: 502, 503 and 504 count as failure, every other status as success.
    void reportStatus(int status);
    void success();
    // A request that found nobody (socket failure or time-out), or a gateway status.
    void failure();

    // The shell's knock (a cheap list request); removing it stops a running retry timer.
    void setKnockRoutine(std::function<void()> knock);
    void clearKnockRoutine();
    // The knock's period; 10 seconds unless a test shortens it.
    void setKnockInterval(std::chrono::milliseconds interval) { m_knockInterval = interval; }

    // Back to the initial state (tests share the process-wide instance).
    void resetForTesting();

Q_SIGNALS:
    void reachableChanged(bool reachable);

private:
    void startRetryTimer();

    bool m_reachable = true;
    int m_failures = 0;
    std::function<void()> m_knock;
    std::chrono::milliseconds m_knockInterval = kKnockInterval;
    std::unique_ptr<QTimer> m_retryTimer;
};

} // namespace mebrix::status
