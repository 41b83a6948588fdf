#pragma once

#include "recording/mic_capture.h"

#include <QAudioDevice>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <tuple>

class QThread;

namespace mebrix::recording {

// What the recording asks of the platform recorder. Qt's audio source has no switches for gain
// control, echo cancellation or noise suppression: the sound server's own settings apply there.
struct RecorderConfig {
    int sampleRate = 16000;
    int channels = 1;
    int bitRate = 128000;
    bool autoGainControl = false;
    bool echoCancellation = true;
    bool noiseSuppression = true;
};

// The platform's microphone recorder: permission, input devices, one PCM stream at a time.
class MicRecorder : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicRecorder)

public:
    explicit MicRecorder(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    virtual bool hasPermission() = 0;
    // Throws when the platform cannot list its devices.
    virtual QList<AudioInputDevice> inputDevices() = 0;
    // Starts recording little-endian signed 16-bit PCM; none = the system default device. Fails
    // with std::runtime_error with the platform's text when it cannot start.
    virtual QCoro::Task<ChunkStream*> start(RecorderConfig config, std::optional<QString> deviceId) = 0;
    virtual void stop() = 0;
};

class AudioSourceWorker;

// One start's wait for the audio thread's answers (lives in that start's frame). The answers are
// kept here, not carried by the signal: a second answer queued behind the first must not reach
// an awaiter that the first one already ended.
class OpenWait final : public QObject {
    Q_OBJECT
public:
    using Answer = std::tuple<quint64, bool, QString>;
    bool freed = false;
    QList<Answer> answers;

    void answer(quint64 generation, bool ok, const QString& error)
    {
        answers.append({ generation, ok, error });
        Q_EMIT arrived();
    }
Q_SIGNALS:
    void arrived();
};

// The recorder on Qt Multimedia (QAudioSource; PulseAudio or PipeWire resample to 16 kHz). The
// audio source lives on a thread of its own: opening a source can block for good inside the sound
// server's client library (a suspended or vanished device), and that must never stop the app's
// event loop. An open that does not finish within kOpenTimeout fails; its thread is abandoned and
// the next start gets a fresh one.
class QtMicRecorder final : public MicRecorder {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kOpenTimeout { 5000 };

    explicit QtMicRecorder(QObject* parent = nullptr);
    ~QtMicRecorder() override;

    bool hasPermission() override;
    QList<AudioInputDevice> inputDevices() override;
    QCoro::Task<ChunkStream*> start(RecorderConfig config, std::optional<QString> deviceId) override;
    void stop() override;
    // The device of the running stream (tests, diagnostics).
    QAudioDevice currentDevice() const { return m_device; }

Q_SIGNALS:
    void opened(quint64 generation, bool ok, const QString& error);

private:
    void ensureThread();
    void abandonThread();

    QThread* m_thread = nullptr;
    AudioSourceWorker* m_worker = nullptr;
    std::unique_ptr<ChunkStream> m_stream;
    QAudioDevice m_device;
    quint64 m_generation = 0;
    QList<QPointer<OpenWait>> m_openWaits;
};

} // namespace mebrix::recording
