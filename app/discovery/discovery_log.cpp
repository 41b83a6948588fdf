/*
 * Formats each event on the calling thread, queues it and lets a single writer thread put it into
 * the file. event() settles the path once and starts the writer with the first line; writerLoop
 * takes the lines in order and calls write() without the lock. m_mutex guards the path, the queue
 * and the two flags; m_wake rouses the writer, and m_idle tells flush() that nothing is left.
 */
#include "discovery/discovery_log.h"

#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace mebrix::discovery {

namespace {
std::shared_ptr<DiscoveryLog>& replacedInstance()
{
    static std::shared_ptr<DiscoveryLog> log;
    return log;
}

// Keeps a value on one line: "a", a line break and "b" become "a b". A blank value is written as
// two quote marks so that the field stays visible.
QString fieldText(const QVariant& value)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString text = value.toString();
    text.replace(whiteSpace, QStringLiteral(" "));
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("\"\"") : text;
}
} // namespace

DiscoveryLog::DiscoveryLog(FolderProvider folder, Clock clock)
    : m_folder(folder ? std::move(folder) : FolderProvider([] {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

DiscoveryLog::~DiscoveryLog()
{
    {
        // Set under the lock, so the writer cannot miss the wake-up between testing its condition
        // and going to sleep. It still writes the queued lines before the join returns.
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

DiscoveryLog& DiscoveryLog::instance()
{
    if (auto& replaced = replacedInstance())
        return *replaced;
    static DiscoveryLog log;
    return log;
}

// Nothing is locked here and instance() returns a plain reference, so swap only while no other
// thread logs. Services keep the pointer they were given, so the old log must outlive them.
void DiscoveryLog::setInstance(std::shared_ptr<DiscoveryLog> log)
{
    replacedInstance() = std::move(log);
}

QString DiscoveryLog::formatLine(const QDateTime& time, const QString& name, const LogFields& fields)
{
    QString line = time.toString(Qt::ISODateWithMs) + QStringLiteral("  ") + name;
    for (const auto& [key, value] : fields) {
        if (value.isNull())
            continue;
        line += QStringLiteral("  ") + key + u'=' + fieldText(value);
    }
    return line;
}

void DiscoveryLog::event(const QString& name, const LogFields& fields)
{
    const QDateTime now = m_clock();
    // The rotation line is prepared too, because only the writer finds out whether the file has to
    // start over.
    PendingLine pending { (formatLine(now, name, fields) + u'\n').toUtf8(),
        (now.toString(Qt::ISODateWithMs) + QStringLiteral("  log.rotated\n")).toUtf8() };
    std::optional<QString> folder;
    {
        std::lock_guard lock(m_mutex);
        if (!m_path)
            folder = QString(); // chosen below, outside the lock: the provider may be slow
    }
    if (folder) {
        folder = m_folder();
        std::lock_guard lock(m_mutex);
        // Two first events may both have asked the provider; the path stored first stays.
        if (!m_path)
            m_path = QDir(*folder).filePath(QStringLiteral("discovery.log"));
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(pending));
        // Checked under the lock, so simultaneous first events start only one writer.
        if (!m_writer.joinable())
            m_writer = std::thread([this] { writerLoop(); });
    }
    m_wake.notify_one();
}

std::optional<QString> DiscoveryLog::path() const
{
    std::lock_guard lock(m_mutex);
    if (!m_path)
        return std::nullopt;
    return QDir::toNativeSeparators(*m_path);
}

void DiscoveryLog::flush()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the last line may have been taken out but not yet written,
    // which m_writing shows.
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

void DiscoveryLog::writerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        // Quitting is considered only once the queue is empty, so no queued line is skipped at
        // shutdown.
        if (m_queue.empty()) {
            if (m_quit)
                return;
            continue;
        }
        PendingLine next = std::move(m_queue.front());
        m_queue.pop_front();
        // Copied under the lock, since write() runs without it so that event() need not wait for
        // the disk.
        const QString file = m_path.value_or(QString());
        m_writing = true;
        lock.unlock();
        write(file, next.line, next.rotatedLine);
        lock.lock();
        m_writing = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

void DiscoveryLog::write(const QString& file, const QByteArray& line, const QByteArray& rotatedLine)
{
    // Every failure only loses this line; the next one tries again.
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    platform::makePrivateFolder(info.absolutePath());
    QFile out(file);
    // The size is tested before writing: at 499,900 bytes a line of 200 is still appended, giving
    // 500,100, and the next line empties the file and follows the rotation line.
    if (info.exists() && info.size() > rotateAboveBytes) {
        if (!platform::openPrivate(out, QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        out.write(rotatedLine);
    } else if (!platform::openPrivate(out, QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    out.write(line);
    out.flush();
}

} // namespace mebrix::discovery
