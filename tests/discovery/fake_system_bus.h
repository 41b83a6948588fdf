#pragma once

#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A Unix socket standing in for the system D-Bus, to drive the real Avahi client into its failure
// paths: Refuse closes every connection at once (the daemon is gone); Hang accepts and never
// answers (a daemon that hangs) until release().
class FakeSystemBus {
public:
    enum class Mode { Refuse, Hang };

    explicit FakeSystemBus(const QString& socketPath);
    ~FakeSystemBus();
    FakeSystemBus(const FakeSystemBus&) = delete;
    FakeSystemBus& operator=(const FakeSystemBus&) = delete;

    QString address() const { return QStringLiteral("unix:path=") + m_path; }
    void setMode(Mode mode) { m_mode = mode; }
    // Closes the connections held in Hang mode.
    void release();
    int connectionsSeen() const { return m_seen; }

private:
    void run();

    QString m_path;
    int m_listen = -1;
    int m_wake[2] = { -1, -1 };
    std::atomic<Mode> m_mode { Mode::Refuse };
    std::atomic<int> m_seen { 0 };
    std::mutex m_mutex;
    std::vector<int> m_held;
    std::thread m_thread;
};
