/*
 * Case-insensitive header lookup by linear scan, with the Content-Length reader built on top of
 * it.
 */
#include "transport/http_response_head.h"

namespace mebrix::transport {

std::optional<QByteArray> HttpResponseHead::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<qint64> HttpResponseHead::contentLength() const
{
    const auto value = header("content-length");
    if (!value)
        return std::nullopt;
    bool ok = false;
    const qint64 length = value->trimmed().toLongLong(&ok);
    // toLongLong clears ok for empty, non-numeric or overflowing text; a negative length parses,
    // so it needs its own test.
    if (!ok || length < 0)
        return std::nullopt;
    return length;
}

} // namespace mebrix::transport
