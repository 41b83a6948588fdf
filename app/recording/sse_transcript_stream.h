#pragma once

#include "recording/recording_status.h"
#include "recording/sse_parser.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringDecoder>
#include <exception>
#include <memory>

namespace mebrix::transport {
class PinnedHttpClient;
}

namespace mebrix::recording {

// The live transcript: the appliance's server-sent events of GET /api/v1/recording/stream over the
// pinned connection, each turned into a RecordingStatus or an error. One stream per recording.
class SseTranscriptStream : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SseTranscriptStream)

public:
    explicit SseTranscriptStream(transport::PinnedConnection connection, QObject* parent = nullptr);
    ~SseTranscriptStream() override;

    // Completes once the appliance answered 200 and reading began; does nothing when started.
    // Fails with RecordingPinMismatchException, RecordingNetworkException or
    // RecordingRejectedException.
    QCoro::Task<> start();
    // Cancels the reading and closes the connection. Never fails; updates stay open.
    void stop();
    // stop, then no further updates (closed for good).
    void dispose();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void status(const mebrix::recording::RecordingStatus& status);
    // A RecordingException: network trouble or a disabled account.
    void failure(std::exception_ptr error);
    // The appliance ended the body; no further updates.
    void finished();

private:
    QCoro::Task<> readLoop(transport::PinnedHttpClient* client);
    void onText(const QString& text);
    void close();

    transport::PinnedConnection m_connection;
    std::unique_ptr<transport::PinnedHttpClient> m_client;
    SseParser m_parser;
    QStringDecoder m_decoder;
    bool m_closed = false;
};

std::unique_ptr<SseTranscriptStream> createTranscriptStream(transport::PinnedConnection connection);

} // namespace mebrix::recording
