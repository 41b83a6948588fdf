#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace mebrix::discovery {

// Fields of one log line, in the order they are written. A null QVariant leaves the field out.
using LogFields = QList<std::pair<QString, QVariant>>;

// The plain-text diagnostic log "discovery.log" that support staff read: one line per step of
// every search. Lines are formatted on the caller's thread (so the time is the time of the event)
// and written one after the other by a writer thread of its own, so logging never waits for the
// disk; failed writes are dropped. Above 500,000 bytes the file starts over.
//
// One per process (instance()); tests construct their own or replace the instance.
class DiscoveryLog final {
public:
    using Clock = std::function<QDateTime()>;
    using FolderProvider = std::function<QString()>;

    static constexpr qint64 rotateAboveBytes = 500'000;

    // Defaults: the local time, and the application-support folder.
    explicit DiscoveryLog(FolderProvider folder = {}, Clock clock = {});
    ~DiscoveryLog();
    DiscoveryLog(const DiscoveryLog&) = delete;
    DiscoveryLog& operator=(const DiscoveryLog&) = delete;

    static DiscoveryLog& instance();
    // Replaces the process-wide instance (tests); nullptr restores the default one.
    static void setInstance(std::shared_ptr<DiscoveryLog> log);

    void event(const QString& name, const LogFields& fields = {});

    // The log file, chosen at the first event; absent before.
    std::optional<QString> path() const;

    // Blocks until every queued line is written. For tests and shutdown only, never the UI thread.
    void flush();

    // One formatted line, without the line feed.
    static QString formatLine(const QDateTime& time, const QString& name, const LogFields& fields);

private:
    void writerLoop();
    void write(const QString& file, const QByteArray& line, const QByteArray& rotatedLine);

    FolderProvider m_folder;
    Clock m_clock;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<QString> m_path;
    struct PendingLine {
        QByteArray line;
        QByteArray rotatedLine;
    };
    std::deque<PendingLine> m_queue;
    bool m_writing = false;
    bool m_quit = false;
    std::thread m_writer;
};

} // namespace mebrix::discovery
