#pragma once

#include "transport/request_log.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

namespace mebrix::transport {

// Writes the request log to "anfragen.log" in the app-data folder. Lines are queued and written by
// one flush at a time off the UI thread; above 100000 bytes the file starts again. Any I/O
// failure disables the log for the rest of the run.
class IoRequestLog : public QObject, public RequestLog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IoRequestLog)

public:
    static constexpr qint64 kRestartAbove = 100000;

    // directory: where the file goes; empty means the app-data folder.
    explicit IoRequestLog(QString directory = {}, QObject* parent = nullptr);

    // Shown to the user, so with the platform's separators.
    std::optional<QString> path() const override;
    bool disabled() const { return m_disabled; }
    bool flushing() const { return m_flushing; }

Q_SIGNALS:
    // A flush finished and nothing is queued.
    void idle();

protected:
    void append(QString line) override;

private:
    QCoro::Task<> flush();

    QString m_directory;
    std::optional<QString> m_path;
    QStringList m_queue;
    bool m_flushing = false;
    bool m_disabled = false;
};

} // namespace mebrix::transport
