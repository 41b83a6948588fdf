#pragma once

#include "transport/http_response_head.h"
#include "transport/read_buffer_pool.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

struct http_parser;

namespace mebrix::transport {

// Reads one HTTP/1.1 answer from bytes as they arrive (http_parser underneath): the head, then the
// de-chunked body. Informational heads (100 Continue) are skipped; after a 101 the bytes past the
// head are kept for the upgraded protocol. Never throws: a malformed answer sets error().
class HttpResponseParser {
public:
    HttpResponseParser();
    ~HttpResponseParser();
    HttpResponseParser(const HttpResponseParser&) = delete;
    HttpResponseParser& operator=(const HttpResponseParser&) = delete;

    // Feeds received bytes; false once the answer is malformed.
    bool feed(const char* data, qsizetype length);
    bool feed(const QByteArray& bytes) { return feed(bytes.constData(), bytes.size()); }
    // The peer closed the connection: ends a body that runs until close, or marks a truncated answer.
    void finish();

    bool headComplete() const { return m_headComplete; }
    const HttpResponseHead& head() const { return m_head; }
    bool messageComplete() const { return m_messageComplete; }
    bool upgraded() const { return m_upgraded; }
    // The connection ended before the answer was complete.
    bool truncated() const { return m_truncated; }
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    qsizetype bufferedBody() const { return m_buffered; }
    // All body bytes received so far.
    QByteArray takeBody();
    // The oldest piece of received body, at most kBodyPiece bytes. Pieces are recycled once their
    // reader lets go of them, so a long download reuses memory instead of mapping fresh pages.
    QByteArray takeBodyPiece();

    static constexpr qsizetype kBodyPiece = 64 * 1024;
    // Bytes that followed a 101 head.
    QByteArray takeLeftover();

private:
    friend struct HttpResponseParserCallbacks;
    void flushHeader();
    void appendBody(const char* at, qsizetype length);
    QByteArray handOut(QByteArray piece);

    std::unique_ptr<http_parser> m_parser;
    HttpResponseHead m_head;
    QByteArray m_field;
    QByteArray m_value;
    bool m_inValue = false;
    bool m_headComplete = false;
    bool m_messageComplete = false;
    bool m_upgraded = false;
    bool m_truncated = false;
    QString m_error;
    QList<QByteArray> m_body; // only the last piece is still filled
    qsizetype m_buffered = 0;
    ReadBufferPool m_pieces;
    QByteArray m_leftover;
};

} // namespace mebrix::transport
