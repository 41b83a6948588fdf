/*
 * Holds one long-running request to the appliance and turns its body into signals. start()
 * connects, sends the request and checks the answer, then launches readLoop(), which decodes each
 * chunk and hands it to onText(). The address of the current client identifies the running stream:
 * stop() empties m_client, and a coroutine that resumes to find another client, or none, gives up.
 * m_closed is separate and silences the signals once the stream has ended or been disposed of.
 */
#include "recording/sse_transcript_stream.h"

#include "recording/recording_contract.h"
#include "recording/recording_exception.h"
#include "transport/auth_error_body.h"
#include "transport/pinned_http_client.h"
#include "transport/transport_error.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using namespace mebrix::transport;

namespace mebrix::recording {

namespace {

// Applies to each step separately, not to the whole start.
constexpr std::chrono::seconds kStreamStep { 10 };

} // namespace

std::unique_ptr<SseTranscriptStream> createTranscriptStream(PinnedConnection connection)
{
    return std::make_unique<SseTranscriptStream>(std::move(connection));
}

SseTranscriptStream::SseTranscriptStream(PinnedConnection connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
}

// m_closed is set first, so that closing the client during destruction emits nothing.
SseTranscriptStream::~SseTranscriptStream()
{
    m_closed = true;
    stop();
}

// Completes once the appliance has accepted the request; events arrive afterwards through the
// signals. Failures up to that point are thrown to the caller, later ones are emitted. While a
// client exists, a further call does nothing.
QCoro::Task<> SseTranscriptStream::start()
{
    if (m_client)
        co_return;
    QPointer<SseTranscriptStream> self(this);
    m_client = createPinnedHttpClient(m_connection.host, m_connection.fingerprint, m_connection.port,
        m_connection.sni, std::chrono::milliseconds(kStreamStep));
    PinnedHttpClient* client = m_client.get();
    std::exception_ptr failed;
    bool stopFirst = true;
    try {
        auto connecting = client->connect();
        co_await std::move(connecting);
        auto head = client->newRequest("GET", u"/api/v1/recording/stream"_s);
        head.setHeader("accept", QByteArrayView("text/event-stream"));
        head.setHeader("authorization", u"Bearer "_s + m_connection.token);
        head.setHeader("cache-control", QByteArrayView("no-cache"));
        client->send(head);
        // This deadline covers the wait for the response head. The body that follows may stay open
        // for the whole recording.
        auto answering = client->response(QDeadlineTimer(kStreamStep));
        const HttpResponseHead answer = co_await std::move(answering);
        if (answer.status != 200) {
            // An error answer is an ordinary short body, so it is read to its end and its detail
            // added to the reason.
            auto reading = client->readAll(QDeadlineTimer(kStreamStep));
            const QByteArray body = co_await std::move(reading);
            QString reason = u"HTTP "_s + QString::number(answer.status) + u" auf den Transkript-Strom"_s;
            const QString text = QString::fromUtf8(body);
            if (!text.isEmpty())
                reason += u": "_s + authErrorDetail(text);
            throw RecordingRejectedException(reason);
        }
    } catch (const TransportError& e) {
        // TLS failures are tested before the kinds and reported as a pin mismatch. Kinds other
        // than timeout and socket keep their original exception.
        if (e.isTls())
            failed = std::make_exception_ptr(RecordingPinMismatchException());
        else if (e.kind() == TransportError::Kind::Timeout)
            failed = std::make_exception_ptr(RecordingNetworkException(u"Zeitueberschreitung nach 10s"_s));
        else if (e.kind() == TransportError::Kind::Socket)
            failed = std::make_exception_ptr(RecordingNetworkException(e.detail()));
        else
            failed = std::current_exception();
    } catch (const RecordingException&) {
        failed = std::current_exception();
    } catch (...) {
        failed = std::current_exception();
        stopFirst = false;
    }
    if (failed) {
        // Without dropping the client, a later start() would find it and return at once.
        if (self && stopFirst)
            stop();
        std::rethrow_exception(failed);
    }
    // Stopped or deleted while waiting. self is tested first, because m_client may be read only
    // while the object exists.
    if (!self || m_client.get() != client)
        throw RecordingNetworkException(u"Der Transkript-Strom wurde beendet."_s);
    // A stopped stream can leave half an event or half a character behind, which must not run into
    // the new one.
    m_parser = SseParser();
    m_decoder = QStringDecoder(QStringDecoder::Utf8);
    readLoop(client); // runs on by itself; ends with the body, a failure or stop()
}

// Nobody awaits this loop, so failures leave it as a signal. The client pointer is compared with
// m_client after each wait, before the client is used again.
QCoro::Task<> SseTranscriptStream::readLoop(PinnedHttpClient* client)
{
    QPointer<SseTranscriptStream> self(this);
    while (true) {
        std::optional<QByteArray> chunk;
        try {
            // No deadline, because long pauses between events are normal. The wait ends with data,
            // the end of the body or a failure.
            auto reading = client->readChunk(QDeadlineTimer(QDeadlineTimer::Forever));
            chunk = co_await std::move(reading);
        } catch (const std::exception& e) {
            // Stopping closes the client and can make the pending read fail; that is no failure to
            // report.
            if (!self || m_client.get() != client)
                co_return; // stopped
            const TransportError* transport = dynamic_cast<const TransportError*>(&e);
            const QString reason = transport ? transport->detail() : QString::fromUtf8(e.what());
            if (!m_closed)
                Q_EMIT failure(std::make_exception_ptr(RecordingNetworkException(reason)));
            co_return;
        }
        if (!self || m_client.get() != client)
            co_return;
        // An empty result marks the regular end of the body, which listeners learn through
        // finished().
        if (!chunk) {
            close();
            co_return;
        }
        // The decoder keeps its state between chunks. If the two bytes of "ü" arrive in different
        // chunks, the first waits for the second and is not taken for an error.
        const QString text = m_decoder.decode(*chunk);
        if (m_decoder.hasError()) {
            if (!m_closed)
                Q_EMIT failure(std::make_exception_ptr(
                    RecordingNetworkException(u"Der Transkript-Strom ist kein gueltiges UTF-8."_s)));
            stop();
            co_return;
        }
        onText(text);
        // A listener may have stopped or dropped the stream.
        if (!self || m_client.get() != client)
            co_return;
    }
}

// One chunk can complete several events, and a listener may delete or close the stream after any
// of them, hence the test before each. The list is a separate result of add(), so it outlives the
// parser.
void SseTranscriptStream::onText(const QString& text)
{
    QPointer<SseTranscriptStream> self(this);
    for (const QString& data : m_parser.add(text)) {
        if (!self || m_closed)
            return;
        // Checked before parsing, because such a payload could pass as a status without duration
        // or fragments. It is reported as a failure and the following events are still handled.
        if (accountDisabledInPayload(data)) {
            Q_EMIT failure(std::make_exception_ptr(RecordingAccountDisabledException()));
            continue;
        }
        if (const auto parsed = RecordingStatus::tryFrom(data))
            Q_EMIT status(*parsed);
    }
}

void SseTranscriptStream::stop()
{
    // Moving the client out empties m_client before close() runs, so a read loop woken by it
    // already sees that it was stopped. A second call finds nothing to close.
    if (auto client = std::move(m_client))
        client->close();
}

void SseTranscriptStream::close()
{
    if (m_closed)
        return;
    // Set before the signal, so finished() is emitted once even if a listener calls back into this
    // object.
    m_closed = true;
    Q_EMIT finished();
}

void SseTranscriptStream::dispose()
{
    stop();
    // Set directly and not through close(), so a disposed stream ends without finished().
    m_closed = true;
}

} // namespace mebrix::recording
