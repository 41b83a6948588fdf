#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

namespace mebrix::transport {

// Status line and headers of an HTTP/1.1 answer.
struct HttpResponseHead {
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent, in order

    // The first header of that name (case-insensitive), or none.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // Content-Length when present and valid.
    std::optional<qint64> contentLength() const;
};

} // namespace mebrix::transport
