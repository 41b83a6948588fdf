/*
 * Runs one recording from microphone to appliance. start() opens the capture, creates a session,
 * opens the socket, sends the init message and waits for its acknowledgement before chunks are let
 * through; from then on onChunk() converts and queues the audio until teardown(). Network steps go
 * through the m_ops functions. Coroutines hold a QPointer to notice that the client was deleted
 * during an await. Losing the socket while streaming does not end the recording: it is reported
 * once, and later chunks are counted but not sent. teardown() leaves its result in m_delivery.
 */
#include "recording/recording_client.h"

#include "recording/open_pinned_web_socket.h"
#include "recording/recording_contract.h"
#include "recording/recording_exception.h"
#include "recording/session_client.h"
#include "transport/condition_wait.h"

using namespace Qt::StringLiterals;
using mebrix::transport::ConditionWait;
using mebrix::transport::PinnedConnection;

namespace mebrix::recording {

namespace {

QString textOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const errors::MebrixException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"Unbekannter Fehler"_s;
    }
}

} // namespace

RecordingClient::Operations RecordingClient::Operations::bound()
{
    Operations ops;
    ops.createSession = [](PinnedConnection c, std::optional<QString> project, std::optional<QString> title,
                            bool systemAudio) {
        return recording::createSession(std::move(c), project, title, systemAudio);
    };
    ops.openSocket
        = [](PinnedConnection c, QUrl uri) { return openPinnedWebSocket(std::move(c), std::move(uri)); };
    ops.stopRecording = [](PinnedConnection c, std::chrono::milliseconds t) {
        return recording::stopRecording(std::move(c), t);
    };
    ops.deleteSession = [](PinnedConnection c, QString id) {
        return recording::deleteSession(std::move(c), std::move(id));
    };
    return ops;
}

RecordingClient::RecordingClient(
    MicCapture* capture, PinnedConnection connection, Operations operations, QObject* parent)
    : QObject(parent)
    , m_capture(capture)
    , m_connection(std::move(connection))
    , m_ops(std::move(operations))
{
}

// Cuts the connection without a close frame or a stop request to the appliance; an orderly end
// needs stop() or dispose() beforehand.
RecordingClient::~RecordingClient()
{
    for (const auto& c : m_micConnections)
        disconnect(c);
    if (m_socket)
        m_socket->abort();
}

// No value until the first chunk. Its bytes are the base, as they were recorded before the clock
// was restarted: with a first chunk of 3200 and 35200 bytes counted 1000 ms later, 32000 bytes
// over 1000 ms go into the estimate. After teardown the time saved there is used.
std::optional<int> RecordingClient::observedSampleRate() const
{
    if (!m_paceBaseBytes)
        return std::nullopt;
    const qint64 elapsed = m_stopwatch.isValid() ? m_stopwatch.elapsed() : m_elapsedAtStop;
    return estimateSampleRate(m_sentBytes - *m_paceBaseBytes, elapsed);
}

bool RecordingClient::sampleRateSuspicious() const
{
    const auto rate = observedSampleRate();
    return rate && sampleRateLooksWrong(*rate);
}

void RecordingClient::report(std::exception_ptr error)
{
    if (m_disposed)
        return;
    // Queued, so the failure handler does not run inside the caller's stack. Disposal is tested
    // again on delivery, and a deleted client drops the call because it is the context object.
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            if (!m_disposed)
                Q_EMIT failure(error);
        },
        Qt::QueuedConnection);
}

// The first answer wins: a text, a failed socket or a closed one. Emitting ackDecided wakes
// start(), which waits for it.
void RecordingClient::decideAck(std::optional<QString> text, std::exception_ptr error)
{
    if (!m_awaitingAck || m_ackDecided)
        return;
    m_ackDecided = true;
    m_ackText = std::move(text);
    m_ackError = std::move(error);
    Q_EMIT ackDecided();
}

// Twice the time the backlog lasts at stream speed, on top of the floor. A backlog of five times
// kStreamBytesPerSecond adds 2 * 5 * 1000 = 10000 ms.
std::chrono::milliseconds RecordingClient::drainLimitFor(qint64 pendingBytes) const
{
    return m_ops.drainFloor + std::chrono::milliseconds(2 * pendingBytes * 1000 / kStreamBytesPerSecond);
}

void RecordingClient::lose(std::exception_ptr error)
{
    // Once: the session learns of it once, and nothing more is queued.
    if (m_lost)
        return;
    m_lost = true;
    report(std::move(error));
}

void RecordingClient::onChunk(const QByteArray& pcm16)
{
    // A chunk that arrives after the teardown began finds the flag cleared.
    if (!m_streaming || !m_socket)
        return;
    // Counted before the loss check, so the rate estimate keeps working after the connection is
    // lost.
    m_sentBytes += pcm16.size();
    if (!m_paceBaseBytes) {
        m_paceBaseBytes = m_sentBytes;
        m_stopwatch.restart();
    }
    if (m_lost)
        return;
    // maxBacklog is a time: 3000 ms would allow three times kStreamBytesPerSecond.
    const qint64 bound = m_ops.maxBacklog.count() * kStreamBytesPerSecond / 1000;
    if (m_socket->pendingBytes() > bound) {
        // The appliance takes the audio slower than it comes: the backlog (and memory) would grow
        // without end. The recording goes on into the local copy.
        lose(std::make_exception_ptr(
            RecordingNetworkException(u"Die Appliance nimmt den Ton nicht schnell genug ab."_s)));
        return;
    }
    m_socket->sendBinary(pcm16ToFloat32(pcm16));
    // Counts the 16-bit input, not the converted message, so it can be compared with m_sentBytes,
    // which also holds chunks that were not sent.
    m_queuedBytes += pcm16.size();
    Q_EMIT chunkSent(pcm16.size());
}

QCoro::Task<> RecordingClient::start(std::optional<QString> deviceId, QString languageCode,
    std::optional<QString> projectId, std::optional<QString> title)
{
    if (m_streaming)
        throw RecordingRejectedException(u"Es laeuft schon eine Aufnahme."_s);
    if (!m_capture)
        throw MicUnavailableException(u"Keine Aufnahmequelle"_s);
    QPointer<RecordingClient> self(this);
    const auto gone = [] { return RecordingNetworkException(u"Die Aufnahme wurde beendet."_s); };

    // The microphone comes first: if it cannot start, no session is created on the appliance, and
    // whether system audio runs is known when the session is created.
    auto starting = m_capture->start(16000, deviceId);
    const MicStream stream = co_await std::move(starting);
    if (!self)
        throw gone();
    m_chunks = stream.chunks;
    const bool systemAudio = m_capture && m_capture->systemAudioStarted();

    QString id;
    std::exception_ptr failed;
    try {
        auto creating = m_ops.createSession(m_connection, projectId, title, systemAudio);
        id = co_await std::move(creating);
    } catch (...) {
        failed = std::current_exception();
    }
    // Handled outside the catch block because co_await is not allowed in a handler.
    if (failed) {
        if (self && m_capture) {
            auto stopping = m_capture->stop();
            co_await std::move(stopping);
        }
        std::rethrow_exception(failed);
    }
    if (!self)
        throw gone();
    m_sessionId = id;

    std::unique_ptr<PinnedWebSocket> socket;
    try {
        const QUrl uri = recordingWebSocketUri(
            m_connection.host, m_connection.port, m_connection.sni, m_connection.token);
        auto opening = m_ops.openSocket(m_connection, uri);
        socket = co_await std::move(opening);
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        // The meeting stays: it is the appliance's record of the attempt.
        if (self && m_capture) {
            auto stopping = m_capture->stop();
            co_await std::move(stopping);
        }
        std::rethrow_exception(failed);
    }
    if (!self)
        throw gone();
    m_socket = std::move(socket);

    // Set before the handlers are connected and the init message goes out, so a quick answer is
    // accepted; leftovers of an earlier start are cleared.
    m_awaitingAck = true;
    m_ackDecided = false;
    m_ackText.reset();
    m_ackError = nullptr;
    PinnedWebSocket* ws = m_socket.get();
    connect(ws, &PinnedWebSocket::textMessage, this, [this](const QString& text) {
        if (m_awaitingAck)
            decideAck(text, nullptr);
    });
    // The end of the socket while the start still waits: before the acknowledgement it is the
    // answer; after it (the same read can bring both) it overrides an accepting answer, so the
    // start fails instead of streaming into a dead socket.
    const auto endedDuringStart = [this](std::exception_ptr error) {
        if (!m_ackDecided)
            decideAck(std::nullopt, std::move(error));
        else if (!m_ackError && m_ackText && !initRejection(*m_ackText))
            m_ackError = std::move(error);
    };
    connect(ws, &PinnedWebSocket::failed, this, [this, endedDuringStart](const QString& reason) {
        auto error = std::make_exception_ptr(RecordingNetworkException(reason));
        if (m_awaitingAck)
            endedDuringStart(error);
        else if (m_streaming)
            lose(error);
    });
    connect(ws, &PinnedWebSocket::closed, this, [this, endedDuringStart](int code) {
        if (m_awaitingAck) {
            endedDuringStart(code == 1008
                    ? std::make_exception_ptr(RecordingAccountDisabledException())
                    : std::make_exception_ptr(RecordingRejectedException(
                        u"Der Server hat die Verbindung vor der Bestaetigung geschlossen."_s)));
        } else if (m_streaming) {
            lose(code == 1008 ? std::make_exception_ptr(RecordingAccountDisabledException())
                              : std::make_exception_ptr(RecordingNetworkException(
                                  u"Die Verbindung zur Appliance wurde beendet."_s)));
        }
    });
    // Set before the init message is sent: from here the appliance may be recording, so a stop()
    // during the wait also sends the stop request.
    m_serverStarted = true;
    m_socket->sendText(encodeInitMessage(languageCode, id));

    const auto outcome = co_await ConditionWait(
        this, &RecordingClient::ackDecided, [this] { return m_ackDecided; },
        QDeadlineTimer(m_ops.ackTimeout));
    if (!self)
        throw gone();
    m_awaitingAck = false;
    // Silence does not prove that the appliance did not start, so this teardown includes the stop
    // request but no stop message on the socket.
    if (outcome != ConditionWait::Outcome::Ready || !m_ackDecided) {
        auto tearing = teardown(false, true);
        co_await std::move(tearing);
        throw RecordingNetworkException(u"Der Server hat die Anmeldung des Streams nicht bestaetigt."_s);
    }
    if (m_ackError) {
        const auto error = m_ackError;
        auto tearing = teardown(false, true);
        co_await std::move(tearing);
        std::rethrow_exception(error);
    }
    if (const auto rejection = initRejection(*m_ackText)) {
        // A refused stream was not started, so no stop request is needed, and the session created
        // above is deleted again.
        m_serverStarted = false;
        const QString meeting = id;
        auto tearing = teardown(false, false);
        co_await std::move(tearing);
        auto deleting = m_ops.deleteSession(m_connection, meeting);
        co_await std::move(deleting);
        if (rejection->alreadyRecording())
            throw RecordingAlreadyActiveException();
        throw RecordingRejectedException(rejection->message);
    }

    m_streaming = true;
    m_sentBytes = 0;
    m_queuedBytes = 0;
    m_lost = false;
    m_delivery = {};
    m_paceBaseBytes.reset();
    m_stopwatch.restart();
    m_socket->watchLiveness(m_ops.pingInterval, m_ops.pongDeadline);
    if (m_chunks) {
        m_micConnections << connect(m_chunks, &ChunkStream::chunk, this, &RecordingClient::onChunk);
        // A microphone error is just passed on; the connection stays up until stop().
        m_micConnections << connect(m_chunks, &ChunkStream::error, this, [this](const QString& reason) {
            report(std::make_exception_ptr(MicUnavailableException(reason)));
        });
    }
}

// sendStop asks for the backlog to drain and the stop message to go over the socket; serverStop
// asks for the separate stop request. The microphone ends first, so that no new audio arrives
// while the backlog drains.
QCoro::Task<> RecordingClient::teardown(bool sendStop, bool serverStop)
{
    QPointer<RecordingClient> self(this);
    const bool wasStreaming = m_streaming;
    // Cleared before the first await, so late chunks are ignored and the end of the socket that
    // follows is not reported as a loss.
    m_streaming = false;
    if (m_stopwatch.isValid()) {
        m_elapsedAtStop = m_stopwatch.elapsed();
        m_stopwatch.invalidate();
    }
    m_sessionId.reset();
    for (const auto& c : m_micConnections)
        disconnect(c);
    m_micConnections.clear();
    if (m_capture) {
        auto stopping = m_capture->stop();
        co_await std::move(stopping);
        if (!self)
            co_return;
    }
    Delivery delivery;
    delivery.queuedBytes = m_queuedBytes;
    delivery.intact = wasStreaming && !m_lost;
    delivery.serverStopped = !serverStop;
    // Moved into the frame, so a second teardown finds no socket and does not close it twice.
    if (std::unique_ptr<PinnedWebSocket> socket = std::move(m_socket)) {
        if (sendStop && socket->isOpen()) {
            if (delivery.intact) {
                // The stop message (and our close, which wslay sends ahead of queued frames) only
                // after the appliance took the backlog.
                const qint64 backlog = socket->pendingBytes();
                auto drainTask = socket->drain(QDeadlineTimer(drainLimitFor(backlog)),
                    [this, backlog](qint64 pending) { Q_EMIT draining(pending, backlog); });
                delivery.drained = co_await std::move(drainTask);
                if (!self)
                    co_return;
            }
            socket->sendText(encodeStopMessage());
        }
        // Read before close(), which aborts the socket and with it the unsent bytes.
        delivery.pendingAtEnd = socket->pendingBytes();
        auto wait = m_ops.closeWait;
        // Drained means taken by the peer's TCP, not yet read by the program behind it. The extra
        // wait is twice the stream time of peerReadBuffer; subtracting the floor leaves just that
        // part.
        if (delivery.drained)
            wait += drainLimitFor(m_ops.peerReadBuffer) - m_ops.drainFloor;
        auto closing = socket->close(1000, wait);
        delivery.closedCleanly = co_await std::move(closing);
        if (!self)
            co_return;
        if (delivery.closedCleanly)
            delivery.pendingAtEnd = 0;
        disconnect(socket.get(), nullptr, this, nullptr);
    }
    if (serverStop) {
        // Cleared before the request, so a later stop() does not repeat it, whether it succeeds or
        // not.
        m_serverStarted = false;
        try {
            auto stopping = m_ops.stopRecording(m_connection, m_ops.serverStopTimeout);
            co_await std::move(stopping);
            delivery.serverStopped = true;
        } catch (...) {
            // Kept in the delivery and reported below instead of thrown, so that stop() still
            // completes.
            delivery.teardownError
                = std::make_exception_ptr(RecordingNetworkException(textOf(std::current_exception())));
        }
        if (!self)
            co_return;
    }
    m_delivery = delivery;
    if (m_delivery.teardownError)
        report(m_delivery.teardownError);
}

QCoro::Task<> RecordingClient::stop()
{
    auto tearing = teardown(true, m_serverStarted);
    co_await std::move(tearing);
}

QCoro::Task<> RecordingClient::dispose()
{
    QPointer<RecordingClient> self(this);
    auto stopping = stop();
    co_await std::move(stopping);
    if (!self)
        co_return;
    if (m_capture) {
        auto disposing = m_capture->dispose();
        co_await std::move(disposing);
        if (!self)
            co_return;
    }
    // From here report() drops new errors, and those still queued are not emitted.
    m_disposed = true;
}

} // namespace mebrix::recording
