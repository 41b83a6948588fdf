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

        static Operations bound();
    };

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
    // PCM16 bytes handed to the socket since the acknowledgement.
    qint64 sentBytes() const { return m_sentBytes; }

Q_SIGNALS:
    // A RecordingException that cannot be start's result: socket trouble after the
    // acknowledgement, microphone stream errors, a failing server stop. Delivered from the event
    // loop; lost when nobody listens.
    void failure(std::exception_ptr error);
    // A chunk went out as a frame (benchmarks and tests).
    void chunkSent(qint64 pcmBytes);

private:
    QCoro::Task<> teardown(bool sendStop, bool serverStop);
    void report(std::exception_ptr error);
    void decideAck(std::optional<QString> text, std::exception_ptr error);
    void onChunk(const QByteArray& pcm16);

    QPointer<MicCapture> m_capture;
    transport::PinnedConnection m_connection;
    Operations m_ops;
    std::optional<QString> m_sessionId;
    std::unique_ptr<PinnedWebSocket> m_socket;
    QPointer<ChunkStream> m_chunks;
    QList<QMetaObject::Connection> m_micConnections;
    qint64 m_sentBytes = 0;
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
