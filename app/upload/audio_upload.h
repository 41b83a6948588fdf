#pragma once

#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mebrix::transport {
class PinnedHttpClient;
}

namespace mebrix::upload {

// Bytes of the file sent so far out of its length.
struct UploadProgress {
    qint64 sent = 0;
    qint64 total = 0;

    // sent / total clamped to 0..1; none when total is not positive.
    std::optional<double> fraction() const;
    bool operator==(const UploadProgress&) const = default;
};

using UploadProgressCallback = std::function<void(const UploadProgress&)>;

// Held by whoever may stop an upload (the progress dialog's Cancel): cancel() closes the
// connection at once, so the appliance never gets the complete body.
class UploadCancel {
public:
    UploadCancel() = default;
    UploadCancel(const UploadCancel&) = delete;
    UploadCancel& operator=(const UploadCancel&) = delete;

    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // The upload hands in its client so that cancel() can close it.
    void attach(transport::PinnedHttpClient* client);

private:
    QPointer<transport::PinnedHttpClient> m_client;
    bool m_cancelled = false;
};

struct AudioUploadOptions {
    // Multi-hour recordings over slow networks: each step may take this long.
    std::chrono::milliseconds connectTimeout { std::chrono::seconds(1800) };
    std::chrono::milliseconds responseTimeout { std::chrono::seconds(1800) };
    std::chrono::milliseconds readTimeout { std::chrono::seconds(1800) };
    // Bytes read from the file and written at a time.
    qint64 chunkSize = 256 * 1024;
    std::shared_ptr<UploadCancel> cancel;
};

// Sends the file to the meeting as one multipart/form-data part over the pinned connection,
// streamed from disk in chunks with its exact length announced up front. The progress callback
// runs before each chunk is written. Completes on a 2xx answer; fails with UploadException, or
// RecordingPinMismatchException when the appliance's certificate does not match the pin (then
// not a byte of the file has left).
QCoro::Task<> uploadAudioFile(transport::PinnedConnection connection, QString file,
    UploadProgressCallback progress, QString meetingId, AudioUploadOptions options = {});

} // namespace mebrix::upload
