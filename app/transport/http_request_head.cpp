/*
 * Builds the text of an HTTP/1.1 request head from a method, a target and a list of headers. Input
 * is cleaned when it is stored, not when it is written: names and method keep only token
 * characters, values lose line breaks, and the target is percent-encoded. serialize can therefore
 * join the parts as they are, and no part can start a new header line.
 */
#include "transport/http_request_head.h"

#include <QHostAddress>

namespace mebrix::transport {

namespace {

QByteArray withoutLineBreaks(QByteArrayView text)
{
    // "a\r\nX: b" becomes "aX: b", still one value.
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0')
            out.append(c);
    }
    return out;
}

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.' || c == '!' || c == '#' || c == '$' || c == '%' || c == '&' || c == '\'' || c == '*'
        || c == '+' || c == '^' || c == '`' || c == '|' || c == '~';
}

QByteArray onlyTokenChars(QByteArrayView text)
{
    QByteArray out;
    for (char c : text) {
        if (isTokenChar(c))
            out.append(c);
    }
    return out;
}

} // namespace

HttpRequestHead::HttpRequestHead(QByteArray method, const QString& target)
    : m_method(onlyTokenChars(method))
    , m_target(encodeTarget(target))
{
}

void HttpRequestHead::setHeader(QByteArrayView name, QByteArrayView value)
{
    const QByteArray cleanName = onlyTokenChars(name);
    const QByteArray cleanValue = withoutLineBreaks(value);
    // Names match without regard to case. A repeated name replaces the value but keeps its place
    // and first spelling.
    for (auto& [key, existing] : m_headers) {
        if (key.compare(cleanName, Qt::CaseInsensitive) == 0) {
            existing = cleanValue;
            return;
        }
    }
    m_headers.append({ cleanName, cleanValue });
}

QByteArray HttpRequestHead::header(QByteArrayView name) const
{
    for (const auto& [key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // A missing header and one with an empty value look the same to the caller.
    return {};
}

QByteArray HttpRequestHead::serialize() const
{
    QByteArray out;
    out.reserve(256);
    out.append(m_method).append(' ').append(m_target).append(" HTTP/1.1\r\n");
    for (const auto& [key, value] : m_headers)
        out.append(key).append(": ").append(value).append("\r\n");
    // The blank line ends the head; the body is not part of it.
    out.append("\r\n");
    return out;
}

QByteArray HttpRequestHead::hostHeader(const QString& serverName, int port)
{
    QByteArray host = serverName.toUtf8();
    QHostAddress address;
    // IPv6 literals need brackets to keep their colons apart from the port: "::1" with port 8443
    // gives "[::1]:8443". Port 443 is the HTTPS default and left out.
    if (address.setAddress(serverName) && address.protocol() == QAbstractSocket::IPv6Protocol)
        host = '[' + host + ']';
    if (port != 443)
        host += ':' + QByteArray::number(port);
    return withoutLineBreaks(host);
}

QByteArray HttpRequestHead::encodeTarget(const QString& target)
{
    const QByteArray utf8 = target.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : utf8) {
        // char may be signed; without the cast, bytes from 0x80 up could give a negative index
        // into hex.
        const auto c = static_cast<unsigned char>(ch);
        // "%" counts as plain, so existing escapes are not encoded twice: "/a b%20c" becomes
        // "/a%20b%20c".
        const bool plain = c > 0x20 && c < 0x7f && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^'
            && c != '`' && c != '{' && c != '|' && c != '}' && c != '#';
        if (plain) {
            out.append(ch);
        } else {
            out.append('%').append(hex[c >> 4]).append(hex[c & 0xf]);
        }
    }
    if (out.isEmpty() || out.front() != '/')
        out.prepend('/');
    return out;
}

} // namespace mebrix::transport
