/*
 * Drives http_parser over incoming bytes and turns its callbacks into a head, a queue of body
 * pieces and, after a 101, leftover bytes. feed runs the parser; the callbacks reach the object
 * through the data pointer, and m_headComplete decides whether what they see belongs to the real
 * answer or to an informational one before it. Completion pauses http_parser, and feed then stops
 * parsing. The take methods drain what has been gathered, and finish must follow the last feed
 * when the connection ends.
 */
#include "transport/http_response_parser.h"

#include <http_parser.h>

using namespace Qt::StringLiterals;

namespace mebrix::transport {

struct HttpResponseParserCallbacks {
    static HttpResponseParser* self(http_parser* p) { return static_cast<HttpResponseParser*>(p->data); }

    // Runs again for the head after an informational one, so nothing of a 100 stays in the real
    // answer.
    static int onMessageBegin(http_parser* p)
    {
        auto* s = self(p);
        s->m_head = {};
        s->m_field.clear();
        s->m_value.clear();
        s->m_inValue = false;
        return 0;
    }
    static int onStatus(http_parser* p, const char* at, size_t length)
    {
        self(p)->m_head.reason.append(at, qsizetype(length));
        return 0;
    }
    static int onHeaderField(http_parser* p, const char* at, size_t length)
    {
        auto* s = self(p);
        // Names and values can arrive in parts, so both are appended; a name part after a value
        // part means the previous header is finished.
        if (s->m_inValue)
            s->flushHeader();
        s->m_field.append(at, qsizetype(length));
        return 0;
    }
    static int onHeaderValue(http_parser* p, const char* at, size_t length)
    {
        auto* s = self(p);
        s->m_inValue = true;
        s->m_value.append(at, qsizetype(length));
        return 0;
    }
    static int onHeadersComplete(http_parser* p)
    {
        auto* s = self(p);
        // No further name comes to push out the last header, so it is stored here.
        if (s->m_inValue || !s->m_field.isEmpty())
            s->flushHeader();
        s->m_head.status = int(p->status_code);
        // 1xx heads other than 101 announce another head; they carry no body.
        if (s->m_head.status >= 100 && s->m_head.status < 200 && s->m_head.status != 101)
            return 0;
        s->m_headComplete = true;
        return 0;
    }
    static int onBody(http_parser* p, const char* at, size_t length)
    {
        auto* s = self(p);
        if (!s->m_headComplete)
            return 0;
        s->appendBody(at, qsizetype(length));
        return 0;
    }
    static int onMessageComplete(http_parser* p)
    {
        auto* s = self(p);
        if (!s->m_headComplete)
            return 0; // an informational head ended; the real one follows
        s->m_messageComplete = true;
        if (!p->upgrade)
            http_parser_pause(p, 1); // anything after the answer is none of our business
        return 0;
    }
};

namespace {

const http_parser_settings& settings()
{
    static const http_parser_settings theSettings = [] {
        http_parser_settings s;
        http_parser_settings_init(&s);
        s.on_message_begin = &HttpResponseParserCallbacks::onMessageBegin;
        s.on_status = &HttpResponseParserCallbacks::onStatus;
        s.on_header_field = &HttpResponseParserCallbacks::onHeaderField;
        s.on_header_value = &HttpResponseParserCallbacks::onHeaderValue;
        s.on_headers_complete = &HttpResponseParserCallbacks::onHeadersComplete;
        s.on_body = &HttpResponseParserCallbacks::onBody;
        s.on_message_complete = &HttpResponseParserCallbacks::onMessageComplete;
        return s;
    }();
    return theSettings;
}

} // namespace

HttpResponseParser::HttpResponseParser()
    : m_parser(std::make_unique<http_parser>())
    , m_pieces(kBodyPiece, 48)
{
    http_parser_init(m_parser.get(), HTTP_RESPONSE);
    // The callbacks find this object through data, so its address must not change; copying is
    // deleted in the header.
    m_parser->data = this;
}

// Defined here because unique_ptr needs the complete http_parser type, which the header only
// declares.
HttpResponseParser::~HttpResponseParser() = default;

void HttpResponseParser::flushHeader()
{
    m_head.headers.append({ m_field, m_value.trimmed() });
    m_field.clear();
    m_value.clear();
    m_inValue = false;
}

bool HttpResponseParser::feed(const char* data, qsizetype length)
{
    if (failed())
        return false;
    if (m_messageComplete) {
        if (m_upgraded)
            m_leftover.append(data, length);
        return true;
    }
    // http_parser reads a zero length as the end of input, which only finish may signal.
    if (length == 0)
        return true;
    const size_t parsed = http_parser_execute(m_parser.get(), &settings(), data, size_t(length));
    const auto error = HTTP_PARSER_ERRNO(m_parser.get());
    // Tested before the error code, since the pause set on completion reports HPE_PAUSED although
    // the answer is good.
    if (m_messageComplete) {
        if (m_parser->upgrade && m_head.status == 101) {
            m_upgraded = true;
            // parsed counts the bytes up to the end of the head: of 200 bytes with a 150-byte
            // head, the last 50 are kept.
            m_leftover.append(data + parsed, length - qsizetype(parsed));
        }
        return true;
    }
    if (error != HPE_OK) {
        m_error = QString::fromLatin1(http_errno_name(error)) + u": "_s
            + QString::fromLatin1(http_errno_description(error));
        return false;
    }
    return true;
}

void HttpResponseParser::finish()
{
    if (failed() || m_messageComplete)
        return;
    // A length of zero tells http_parser the connection ended: that completes a body that runs
    // until close, and is an error for anything else.
    http_parser_execute(m_parser.get(), &settings(), nullptr, 0);
    if (!m_messageComplete)
        m_truncated = true;
}

// Example: 100000 bytes on an empty queue fill one piece with 65536 bytes and leave 34464 in a
// second, which the next call tops up.
void HttpResponseParser::appendBody(const char* at, qsizetype length)
{
    m_buffered += length;
    while (length > 0) {
        // Bytes go into the last piece while it has room; pieces are filled up to their size, so
        // appending never reallocates.
        if (m_body.isEmpty() || m_body.constLast().size() >= kBodyPiece)
            m_body.append(m_pieces.take());
        QByteArray& piece = m_body.last();
        const qsizetype part = std::min(length, kBodyPiece - piece.size());
        piece.append(at, part);
        at += part;
        length -= part;
    }
}

QByteArray HttpResponseParser::handOut(QByteArray piece)
{
    m_pieces.track(piece);
    return piece;
}

QByteArray HttpResponseParser::takeBody()
{
    QByteArray out;
    // A single piece leaves without a copy; several are joined into one array of m_buffered bytes.
    if (m_body.size() == 1) {
        out = handOut(m_body.takeFirst());
    } else {
        out.reserve(m_buffered);
        for (const QByteArray& piece : std::as_const(m_body)) {
            out.append(piece);
            m_pieces.track(piece); // ours alone once the list is cleared
        }
    }
    m_body.clear();
    m_buffered = 0;
    return out;
}

QByteArray HttpResponseParser::takeBodyPiece()
{
    // An empty array means nothing is buffered, not that the answer ended; messageComplete tells
    // that.
    if (m_body.isEmpty())
        return {};
    QByteArray out = m_body.takeFirst();
    m_buffered -= out.size();
    return handOut(std::move(out));
}

QByteArray HttpResponseParser::takeLeftover()
{
    QByteArray out;
    out.swap(m_leftover);
    return out;
}

} // namespace mebrix::transport
