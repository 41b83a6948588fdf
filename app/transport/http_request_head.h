#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace mebrix::transport {

// Request line and headers of one HTTP/1.1 request. Header values lose CR and LF, and the target
// is percent-encoded where a request line could not carry it, so that no value from the network
// can add a header or a request of its own.
class HttpRequestHead {
public:
    HttpRequestHead(QByteArray method, const QString& target);

    const QByteArray& method() const { return m_method; }
    const QByteArray& target() const { return m_target; }
    // Replaces a header of the same name (case-insensitive) or adds it.
    void setHeader(QByteArrayView name, QByteArrayView value);
    void setHeader(QByteArrayView name, const QString& value)
    {
        setHeader(name, QByteArrayView(value.toUtf8()));
    }
    QByteArray header(QByteArrayView name) const;
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }

    QByteArray serialize() const;

    // The value of a Host header for a server name and port (IPv6 literals in brackets, the port
    // left out when it is 443).
    static QByteArray hostHeader(const QString& serverName, int port);
    // Encodes what a request target may not carry literally (blanks, controls, non-ASCII).
    static QByteArray encodeTarget(const QString& target);

private:
    QByteArray m_method;
    QByteArray m_target;
    QList<QPair<QByteArray, QByteArray>> m_headers;
};

} // namespace mebrix::transport
