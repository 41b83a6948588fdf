#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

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

} // namespace mebrix::recording
