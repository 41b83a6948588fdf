#pragma once

#include "recording/mic_capture.h"
#include "recording/pinned_web_socket.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace mebrix::recording {

// Streams one recording to the appliance: creates the meeting, opens the pinned WebSocket, sends
// the init message, waits for the acknowledgement, then sends every microphone chunk as one
// binary frame of floats. Stop sends the stop message, closes the socket and ends the appliance's
// recording. One client per recording.
class RecordingClient : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingClient)

public:
    // The calls around the stream, replaceable for tests.
    struct Operations {
        std::function<QCoro::Task<QString>(transport::PinnedConnection, std::optional<QString> projectId,
            std::optional<QString> title, bool)>
            createSession;
        std::function<QCoro::Task<std::unique_ptr<PinnedWebSocket>>(transport::PinnedConnection, QUrl)>
            openSocket;
        std::function<QCoro::Task<>(transport::PinnedConnection, std::chrono::milliseconds)> stopRecording;
        std::function<QCoro::Task<>(transport::PinnedConnection, QString)> deleteSession;
        std::chrono::milliseconds ackTimeout { 10000 };
        std::chrono::milliseconds closeWait { 3000 };
        std::chrono::milliseconds serverStopTimeout { 10000 };
        // A ping every pingInterval; no pong within pongDeadline of its ping breaks the stream. The
        // ping overtakes queued audio, so on a slow but working link it waits only behind the
        // socket's and the kernel's buffers.
        std::chrono::milliseconds pingInterval { 5000 };
        std::chrono::milliseconds pongDeadline { 20000 };
        // More audio than this waiting for the appliance breaks the stream (seconds of audio at the
        // stream's 64 000 bytes per second).
        std::chrono::milliseconds maxBacklog { 20000 };
        // The drain at stop may take drainFloor plus twice the backlog's length in audio: the link
        // must carry at least half the stream's rate meanwhile. 20 s of backlog: at most 42 s.
        std::chrono::milliseconds drainFloor { 2000 };
        // After a drain the appliance may still hold audio in its own read buffers (taken by its TCP,
        // not yet read): the close wait grows by the time peerReadBuffer takes at the drain's
        // minimum rate (256 KiB: 8 s). A stop can take at most 42 + 3 + 8 + 10 = 63 s.
        qint64 peerReadBuffer = 256 * 1024;

        static Operations bound();
    };

    // The float32 stream's rate.
    static constexpr qint64 kStreamBytesPerSecond = 16000 * 4;

    // What the appliance got of one recording, known once stop() completed.
    struct Delivery {
        // PCM16 bytes handed to the socket (as float32 frames: twice as many on the wire).
        qint64 queuedBytes = 0;
        // Stream bytes (frames, TLS) the appliance's TCP had not taken when the socket went.
        qint64 pendingAtEnd = 0;
        // The stream never broke (no error, no close from the appliance, backlog within bounds).
        bool intact = false;
        // The backlog reached zero before the stop message.
        bool drained = false;
        // The appliance answered our close frame: it read everything we sent.
        bool closedCleanly = false;
        // The server stop succeeded (or none was needed).
        bool serverStopped = false;
        // A failing server stop.
        std::exception_ptr teardownError;

        bool whole() const { return intact && drained && closedCleanly && serverStopped; }
        // PCM16 bytes the appliance's TCP took (a lower bound: framing counts as pending).
        qint64 deliveredBytes() const { return std::max<qint64>(0, queuedBytes - (pendingAtEnd + 1) / 2); }
    };

    // How long the drain at stop may take for `pendingBytes` of backlog (see drainFloor).
    std::chrono::milliseconds drainLimitFor(qint64 pendingBytes) const;

    // `capture` is not owned: the recording session owns it.
    RecordingClient(MicCapture* capture, transport::PinnedConnection connection,
        Operations operations = Operations::bound(), QObject* parent = nullptr);
    ~RecordingClient() override;

    // Completes once the appliance accepted the stream; fails with a RecordingException or the
    // capture's failure.
    QCoro::Task<> start(std::optional<QString> deviceId, QString languageCode,
        std::optional<QString> projectId, std::optional<QString> title);
    // Never fails: a failing server stop goes to failure().
    QCoro::Task<> stop();
    // stop, dispose the capture, no further failures.
    QCoro::Task<> dispose();

    const std::optional<QString>& sessionId() const { return m_sessionId; }
    int declaredSampleRate() const { return 16000; }
    std::optional<int> observedSampleRate() const;
    bool sampleRateSuspicious() const;
    bool isStreaming() const { return m_streaming; }
    // PCM16 bytes captured for the stream since the acknowledgement (also those that a broken
    // stream could no longer take).
    qint64 sentBytes() const { return m_sentBytes; }
    // Stream bytes the appliance's TCP has not yet taken.
    qint64 pendingBytes() const { return m_socket ? m_socket->pendingBytes() : 0; }
    // The stream broke (error, close, silent peer or too large a backlog): no frame is queued.
    bool streamLost() const { return m_lost; }
    const Delivery& delivery() const { return m_delivery; }

Q_SIGNALS:
    // A RecordingException that cannot be start's result: socket trouble after the
    // acknowledgement, microphone stream errors, a failing server stop. Delivered from the event
    // loop; lost when nobody listens.
    void failure(std::exception_ptr error);
    // A chunk went out as a frame (benchmarks and tests).
    void chunkSent(qint64 pcmBytes);
    // During the drain at stop: stream bytes still pending of `total` at its start.
    void draining(qint64 pending, qint64 total);

private:
    QCoro::Task<> teardown(bool sendStop, bool serverStop);
    void report(std::exception_ptr error);
    void decideAck(std::optional<QString> text, std::exception_ptr error);
    void onChunk(const QByteArray& pcm16);
    void lose(std::exception_ptr error);

    QPointer<MicCapture> m_capture;
    transport::PinnedConnection m_connection;
    Operations m_ops;
    std::optional<QString> m_sessionId;
    std::unique_ptr<PinnedWebSocket> m_socket;
    QPointer<ChunkStream> m_chunks;
    QList<QMetaObject::Connection> m_micConnections;
    qint64 m_sentBytes = 0;
    qint64 m_queuedBytes = 0;
    bool m_lost = false;
    Delivery m_delivery;
    // The pace is measured from the first microphone chunk: a microphone that takes a moment to
    // open is not one that delivers too slowly. The first chunk's bytes were captured before.
    QElapsedTimer m_stopwatch;
    std::optional<qint64> m_paceBaseBytes;
    qint64 m_elapsedAtStop = 0;
    bool m_streaming = false;
    bool m_serverStarted = false;
    bool m_disposed = false;
    // The one-shot acknowledgement.
    bool m_awaitingAck = false;
    bool m_ackDecided = false;
    std::optional<QString> m_ackText;
    std::exception_ptr m_ackError;

Q_SIGNALS:
    void ackDecided();
};

} // namespace mebrix::recording
