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

namespace mebrix::meetings {

// Bytes of an audio download so far; expected is the content length, zero or less when unknown.
struct AudioDownloadProgress {
    qint64 received = 0;
    qint64 expected = -1;

    // received / expected clamped to 0..1; none while the size is unknown.
    std::optional<double> fraction() const;
};

// A downloaded recording in a temporary file; discardCachedAudio deletes it.
struct CachedAudio {
    QString path;
};

// Held by whoever waits for a download (the meeting screen); cancel() or dropping the last
// reference stops it: the download deletes its partial file and fails.
class AudioDownloadCancel {
public:
    AudioDownloadCancel() = default;
    ~AudioDownloadCancel() { cancel(); }
    AudioDownloadCancel(const AudioDownloadCancel&) = delete;
    AudioDownloadCancel& operator=(const AudioDownloadCancel&) = delete;

    void cancel();
    bool isCancelled() const { return m_cancelled; }

    // The download hands in its client so that cancel() can close it.
    void attach(transport::PinnedHttpClient* client);

private:
    QPointer<transport::PinnedHttpClient> m_client;
    bool m_cancelled = false;
};

struct AudioDownloadOptions {
    std::chrono::milliseconds connectTimeout { 15000 };
    // The whole transfer, from the request to the last byte.
    std::chrono::milliseconds transferLimit { 300000 };
    // Where the temporary file goes; the system's temporary folder when empty.
    QString directory;
    std::weak_ptr<AudioDownloadCancel> cancel;
};

using AudioProgressCallback = std::function<void(const AudioDownloadProgress&)>;

// Streams the audio artifact of a meeting over the pinned connection into a new temporary file,
// reporting progress after every piece. Every failure deletes the partial file first and comes as
// the meeting family.
QCoro::Task<CachedAudio> downloadAudioArtifact(QString artifactId, transport::PinnedConnection connection,
    AudioProgressCallback progress, QString meetingId, AudioDownloadOptions options = {});

// Deletes the file when it exists; failures are ignored.
void discardCachedAudio(const QString& path);

} // namespace mebrix::meetings
