#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace mebrix::recording {

// What a started capture delivers: chunks of little-endian signed 16-bit mono samples (any
// length), then possibly an error or the end. Owned by the capture; valid until its next start.
class ChunkStream : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChunkStream)

public:
    explicit ChunkStream(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    void push(const QByteArray& bytes) { Q_EMIT chunk(bytes); }
    void fail(const QString& reason) { Q_EMIT error(reason); }
    void end() { Q_EMIT finished(); }

Q_SIGNALS:
    void chunk(const QByteArray& pcm16);
    void error(const QString& reason);
    void finished();
};

struct MicStream {
    ChunkStream* chunks = nullptr;
    int sampleRate = 16000;
};

struct AudioInputDevice {
    QString id;
    QString label;
    bool operator==(const AudioInputDevice&) const = default;
    // "label (id)"
    QString toString() const { return label + QStringLiteral(" (") + id + QLatin1Char(')'); }
};

enum class MicHealth { ok, switched, lost };

// A microphone source: the platform recorder, the robust wrapper, or the hybrid capture. All
// operations run on the app's event loop.
class MicCapture : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicCapture)

public:
    explicit MicCapture(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    ~MicCapture() override = default;

    // Every caller asks for 16000; the captures always record at 16000. Fails with
    // MicPermissionDeniedException or MicUnavailableException.
    virtual QCoro::Task<MicStream> start(int sampleRate, std::optional<QString> deviceId) = 0;
    // Ends the capture; recorder errors while stopping are ignored.
    virtual QCoro::Task<> stop() = 0;
    // Stops and releases the recorder.
    virtual QCoro::Task<> dispose() = 0;
    virtual QCoro::Task<QList<AudioInputDevice>> listDevices() = 0;
    // True only for the hybrid capture whose system-audio side started.
    virtual bool systemAudioStarted() const { return false; }
};

} // namespace mebrix::recording
