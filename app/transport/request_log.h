#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

namespace mebrix::transport {

// Diagnostic log of device requests ("anfragen.log"): only failed requests and notes, never a
// query value, token or password. Never throws; an implementation disables itself on I/O failure.
class RequestLog {
public:
    virtual ~RequestLog() = default;

    // The process-wide log (an IoRequestLog in the app-data folder), created on first use.
    static RequestLog& instance();
    // Replaces the process-wide log (tests); returns the previous one.
    static std::unique_ptr<RequestLog> setInstance(std::unique_ptr<RequestLog> log);

    // An answered request whose interpretation failed; `expected` marks benign statuses.
    void status(bool expected, const QString& method, qint64 elapsedMs, const QString& path, int statusCode);
    // A request that got no answer.
    void failure(const QString& method, qint64 elapsedMs, const QString& path, const QString& reason);
    void note(const QString& text);

    // The file, once the first flush found it; none before.
    virtual std::optional<QString> path() const = 0;

protected:
    virtual void append(QString line) = 0;
};

// "2025-03-05T09:07:12.345 GET /api/v1/x?limit&offset -> HTTP 404 (erwartet) 12ms"
QString requestLogLine(const QDateTime& at, const QString& method, const QString& path,
    const QString& outcome, bool expected, qint64 elapsedMs);
// Keeps the names of query parameters and drops their values.
QString sanitizeLogPath(const QString& path);
// Local date-time in ISO 8601 without zone suffix.
QString logTimestamp(const QDateTime& at);

} // namespace mebrix::transport
