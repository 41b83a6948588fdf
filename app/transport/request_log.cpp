/*
 * Formats each event as one line of text and passes it to append() of the installed log. A single
 * slot owns the process-wide log, which instance() fills on demand and setInstance() exchanges.
 * Request lines go through requestLogLine(), which strips query values; the text of a note is
 * written as given.
 */
#include "transport/request_log.h"

#include "transport/io_request_log.h"

using namespace Qt::StringLiterals;

namespace mebrix::transport {

namespace {

std::unique_ptr<RequestLog>& slot()
{
    static std::unique_ptr<RequestLog> theLog;
    return theLog;
}

} // namespace

RequestLog& RequestLog::instance()
{
    auto& log = slot();
    if (!log)
        log = std::make_unique<IoRequestLog>();
    return *log;
}

std::unique_ptr<RequestLog> RequestLog::setInstance(std::unique_ptr<RequestLog> log)
{
    // The caller receives the old log, or null if none existed yet. Installing null makes the next
    // instance() call create a new IoRequestLog.
    std::swap(slot(), log);
    return log;
}

void RequestLog::status(
    bool expected, const QString& method, qint64 elapsedMs, const QString& path, int statusCode)
{
    append(requestLogLine(QDateTime::currentDateTime(), method, path,
        u"HTTP "_s + QString::number(statusCode), expected, elapsedMs));
}

void RequestLog::failure(const QString& method, qint64 elapsedMs, const QString& path, const QString& reason)
{
    append(requestLogLine(QDateTime::currentDateTime(), method, path, reason, false, elapsedMs));
}

void RequestLog::note(const QString& text)
{
    append(logTimestamp(QDateTime::currentDateTime()) + u' ' + text);
}

QString logTimestamp(const QDateTime& at)
{
    return at.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

QString requestLogLine(const QDateTime& at, const QString& method, const QString& path,
    const QString& outcome, bool expected, qint64 elapsedMs)
{
    QString line = logTimestamp(at) + u' ' + method + u' ' + sanitizeLogPath(path) + u" -> "_s + outcome;
    if (expected)
        line += u" (erwartet)"_s;
    line += u' ' + QString::number(elapsedMs) + u"ms"_s;
    return line;
}

// "/x?limit=5&&=7&offset" becomes "/x?limit&offset": the empty item and the value without a name
// are dropped. If no name remains, as in "/x?=7", the question mark goes too.
QString sanitizeLogPath(const QString& path)
{
    const qsizetype question = path.indexOf(u'?');
    if (question < 0)
        return path;
    const QString bare = path.left(question);
    QStringList names;
    const auto items = QStringView(path).mid(question + 1).split(u'&');
    for (const QStringView item : items) {
        if (item.isEmpty())
            continue;
        const qsizetype equals = item.indexOf(u'=');
        const QStringView name = equals < 0 ? item : item.left(equals);
        if (!name.isEmpty()) // "=value" has no name to keep
            names.append(name.toString());
    }
    if (names.isEmpty())
        return bare;
    return bare + u'?' + names.join(u'&');
}

} // namespace mebrix::transport
