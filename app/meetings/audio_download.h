#pragma once

#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QByteArrayView>
#include <QJsonObject>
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

// The most any audio download may bring when neither the answer nor the artifact bounds it.
inline constexpr qint64 kMaxAudioBytes = 4ll * 1024 * 1024 * 1024;

// Whether a file starts like audio the player may read on its own: RIFF/WAVE, an ID3 tag, an MPEG
// frame sync, an ISO media box ("ftyp"), Ogg, FLAC or EBML (Matroska/WebM). Anything else (a
// playlist or a manifest) could make the media backend fetch addresses outside the pinned
// connection. Needs the first 12 bytes.
bool hasAudioSignature(QByteArrayView head);
inline constexpr qsizetype kAudioSignatureBytes = 12;

// The size an artifact's file can have at most: its metadata's byte count ("size" or "bytes") when
// it states one, else its duration at 96 kHz stereo 32-bit (the richest audio the appliance keeps)
// plus 1 MiB for headers; none when the metadata says neither.
std::optional<qint64> audioSizeBound(const QJsonObject& artifactMetadata);

struct AudioDownloadOptions {
    std::chrono::milliseconds connectTimeout { 15000 };
    // The whole transfer, from the request to the last byte.
    std::chrono::milliseconds transferLimit { 300000 };
    // Where the temporary file goes; the system's temporary folder when empty.
    QString directory;
    std::weak_ptr<AudioDownloadCancel> cancel;
    // Bytes the body may have at most (audioSizeBound of the artifact); the announced length bounds
    // it as well, and kMaxAudioBytes always does.
    std::optional<qint64> maxBytes;
};

using AudioProgressCallback = std::function<void(const AudioDownloadProgress&)>;

// Streams the audio artifact of a meeting over the pinned connection into a new temporary file,
// reporting progress after every piece. A body that does not start with an audio signature, or
// grows beyond its bounds, fails. Every failure deletes the partial file first and comes as the
// meeting family.
QCoro::Task<CachedAudio> downloadAudioArtifact(QString artifactId, transport::PinnedConnection connection,
    AudioProgressCallback progress, QString meetingId, AudioDownloadOptions options = {});

// Deletes the file when it exists; failures are ignored.
void discardCachedAudio(const QString& path);

} // namespace mebrix::meetings
