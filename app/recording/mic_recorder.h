#pragma once

#include "recording/mic_capture.h"

#include <QAudioDevice>
#include <QObject>
#include <memory>

class QAudioSource;
class QIODevice;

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
    // Starts recording little-endian signed 16-bit PCM; none = the system default device. Throws
    // std::runtime_error with the platform's text when it cannot start.
    virtual ChunkStream* start(const RecorderConfig& config, const std::optional<QString>& deviceId) = 0;
    virtual void stop() = 0;
};

// The recorder on Qt Multimedia (QAudioSource; PulseAudio or PipeWire resample to 16 kHz).
class QtMicRecorder final : public MicRecorder {
    Q_OBJECT

public:
    explicit QtMicRecorder(QObject* parent = nullptr);
    ~QtMicRecorder() override;

    bool hasPermission() override;
    QList<AudioInputDevice> inputDevices() override;
    ChunkStream* start(const RecorderConfig& config, const std::optional<QString>& deviceId) override;
    void stop() override;
    // The device of the running stream (tests, diagnostics).
    QAudioDevice currentDevice() const { return m_device; }

private:
    void drain();

    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_io = nullptr;
    std::unique_ptr<ChunkStream> m_stream;
    QAudioDevice m_device;
    QByteArray m_odd;
};

} // namespace mebrix::recording
