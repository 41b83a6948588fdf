#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace mebrix::recording {

// Writes 16 kHz mono signed 16-bit PCM into a WAV file as it arrives, so that a crash or power
// loss leaves a readable file: the RIFF and data sizes are patched and the data handed to the
// system every `kHeaderEveryBytes` (the samples themselves go to the system unbuffered, so a
// killed process loses none), synced to the disk every `kSyncEveryBytes`, and on close. What
// a crash still leaves inconsistent (the last half second at most) `repair` fixes on the next
// start.
class WavSpool {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr qint64 kHeaderSize = 44;
    // Half a second of audio.
    static constexpr qint64 kHeaderEveryBytes = kSampleRate;
    // Ten seconds of audio.
    static constexpr qint64 kSyncEveryBytes = kSampleRate * 2 * 10;

    WavSpool() = default;
    ~WavSpool();
    WavSpool(const WavSpool&) = delete;
    WavSpool& operator=(const WavSpool&) = delete;

    // Creates (or truncates) the file and writes an empty header. False when it cannot.
    bool open(const QString& path);
    bool isOpen() const { return m_file.isOpen(); }
    // Appends samples; an odd trailing byte waits for the next call. False once a write failed
    // (the disk is full, the file went away); the spool then stays closed, its header matching the
    // whole samples that reached the file.
    bool append(const QByteArray& pcm16);
    // Final header, synced and closed. Safe to call twice.
    void close();

    const QString& path() const { return m_path; }
    // PCM bytes written (whole samples).
    qint64 dataBytes() const { return m_dataBytes; }

    // The 44-byte header for that many PCM bytes.
    static QByteArray header(qint64 dataBytes);
    // Makes a WAV left by a crash readable: sizes set from the file's length (whole samples), a
    // missing or damaged header rewritten. The PCM bytes now in the file, or none when it is not
    // one of ours or cannot be written.
    static std::optional<qint64> repair(const QString& path);
    // The PCM bytes of a WAV written by this class (the data after its 44-byte header, as far as
    // the header's data size says), or none.
    static std::optional<QByteArray> readPcm(const QString& path);

private:
    bool patchHeader(bool sync);
    void fail();

    QFile m_file;
    QString m_path;
    qint64 m_dataBytes = 0;
    qint64 m_sinceHeader = 0;
    qint64 m_sinceSync = 0;
    QByteArray m_oddByte;
};

// A WavSpool written on a thread of its own, so that a slow or stalled disk (a network home
// folder, a sync that takes seconds) never holds up the thread that records: append() only queues
// the bytes; the writer thread writes them, patches the header and syncs as WavSpool does. A
// failed write arrives as `writeFailed` on the owner's thread. The queue holds at most
// kMaxQueuedBytes: a disk that falls that far behind counts as failed (the file keeps what reached
// it, with a matching header) rather than letting memory grow or leaving a hole in the audio.
// A killed process loses what was still queued (normally the last chunk or two).
class QueuedWavSpool final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QueuedWavSpool)

public:
    // Two minutes of audio.
    static constexpr qint64 kMaxQueuedBytes = qint64(WavSpool::kSampleRate) * 2 * 120;
    // How long close() waits for the queue by default.
    static constexpr std::chrono::milliseconds kCloseLimit { 10000 };

    explicit QueuedWavSpool(QObject* parent = nullptr);
    // Closes with kCloseLimit.
    ~QueuedWavSpool() override;

    // Creates the file and its empty header right here, so the caller learns at once whether a copy
    // can be made, then starts the writer thread. False when the file cannot be made. Once only.
    bool open(const QString& path);
    // Open, not closed, and no write failed so far.
    bool isOpen() const;
    // Queues the samples. False once the spool is closed or failed, or when the queue is full (the
    // spool then fails: what was queued before is still written).
    bool append(const QByteArray& pcm16);
    // Waits until every queued byte is in the file, the final header synced and the file closed,
    // at most `limit`. True when all that happened in time (also after a failed write: the file
    // then holds what reached it); false when the disk did not finish in time (the writer thread
    // finishes on its own later). Safe to call twice.
    bool close(std::chrono::milliseconds limit = kCloseLimit);
    // A write failed or the queue overflowed.
    bool hasFailed() const;
    // PCM bytes in the file so far (whole samples); after close, all of them.
    qint64 dataBytes() const;
    // Bytes queued and not yet written.
    qint64 queuedBytes() const;
    const QString& path() const { return m_path; }

    // Test seam: runs on the writer thread before each write (a disk that stalls on cue).
    void setBeforeWriteForTests(std::function<void()> hook);

Q_SIGNALS:
    // A write failed (disk full, file too large, file gone) or the disk fell too far behind; the
    // spool writes nothing more. Once, on the thread this object lives in.
    void writeFailed();

private:
    struct Shared;
    static void writeLoop(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    QString m_path;
    bool m_closed = false;
    bool m_closedInTime = true;
};

} // namespace mebrix::recording
