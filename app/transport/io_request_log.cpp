/*
 * Collects log lines on the object's thread and writes them in batches on a worker. append queues
 * a line and starts flush when none is running; flush swaps the queue out, waits for writeLines
 * and repeats while new lines have come in. writeLines gets copies and returns a result, so the
 * worker touches no member.
 */
#include "transport/io_request_log.h"

#include "platform/file_sync.h"
#include "platform/private_files.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace mebrix::transport {

namespace {

struct FlushResult {
    bool ok = false;
    QString path;
};

// Runs on a worker thread: finds the file, restarts it when too long, appends and syncs.
FlushResult writeLines(QString directory, QString knownPath, QStringList lines)
{
    FlushResult result;
    QString path = knownPath;
    if (path.isEmpty()) {
        if (directory.isEmpty())
            directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (directory.isEmpty() || !platform::makePrivateFolder(directory))
            return result;
        path = QDir(directory).filePath(u"anfragen.log"_s);
    }
    result.path = path;
    QFile file(path);
    // Tested before appending, so the file may pass the limit by one batch: 100000 bytes still
    // grow, 100001 start again.
    if (file.exists() && file.size() > IoRequestLog::kRestartAbove) {
        if (!platform::openPrivate(file, QIODevice::WriteOnly | QIODevice::Truncate))
            return result;
        const QByteArray restart
            = "# neu begonnen " + logTimestamp(QDateTime::currentDateTime()).toUtf8() + '\n';
        if (file.write(restart) != restart.size())
            return result;
        file.close();
    }
    if (!platform::openPrivate(file, QIODevice::WriteOnly | QIODevice::Append))
        return result;
    const QByteArray bytes = (lines.join(u'\n') + u'\n').toUtf8();
    if (file.write(bytes) != bytes.size() || !platform::syncToDisk(file))
        return result;
    result.ok = true;
    return result;
}

} // namespace

IoRequestLog::IoRequestLog(QString directory, QObject* parent)
    : QObject(parent)
    , m_directory(std::move(directory))
{
}

std::optional<QString> IoRequestLog::path() const
{
    // Stays empty until a batch has been written successfully.
    if (!m_path)
        return std::nullopt;
    return QDir::toNativeSeparators(*m_path);
}

void IoRequestLog::append(QString line)
{
    if (m_disabled)
        return;
    m_queue.append(std::move(line));
    if (!m_flushing)
        flush();
}

QCoro::Task<> IoRequestLog::flush()
{
    // Set before the first suspension, so an append during the write only queues its line and
    // batches stay in order.
    m_flushing = true;
    QPointer<IoRequestLog> self(this);
    while (!m_queue.isEmpty()) {
        QStringList lines;
        lines.swap(m_queue);
        const FlushResult result = co_await QtConcurrent::run(
            writeLines, m_directory, m_path.value_or(QString()), std::move(lines));
        // The object can be destroyed while the worker writes; no member may be touched then.
        if (!self)
            co_return;
        if (!result.ok) {
            m_disabled = true;
            m_queue.clear();
            break;
        }
        m_path = result.path;
    }
    // Also reached after a failure, so idle comes then too.
    m_flushing = false;
    Q_EMIT idle();
}

} // namespace mebrix::transport
