#pragma once

#include "recording/mic_capture.h"
#include "recording/mic_recorder.h"

#include <memory>

namespace mebrix::recording {

// The microphone through the platform recorder: permission, device resolution (a stored device
// that is gone falls back to the system default), 16 kHz mono 16-bit chunks.
class RecordMicCapture final : public MicCapture {
    Q_OBJECT

public:
    explicit RecordMicCapture(std::unique_ptr<MicRecorder> recorder, QObject* parent = nullptr);
    ~RecordMicCapture() override;

    QCoro::Task<MicStream> start(int sampleRate, std::optional<QString> deviceId) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> dispose() override;
    QCoro::Task<QList<AudioInputDevice>> listDevices() override;

    bool isRunning() const { return m_running; }
    MicRecorder* recorder() const { return m_recorder.get(); }

private:
    std::unique_ptr<MicRecorder> m_recorder;
    bool m_running = false;
};

// A RecordMicCapture on a new Qt recorder.
std::unique_ptr<MicCapture> createMicCapture();

} // namespace mebrix::recording
