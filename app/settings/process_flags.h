#pragma once

#include <QObject>
#include <atomic>

namespace mebrix::settings {

// Process-wide mirrors of two settings for code that has no settings service at hand: the
// microphone capture factory (system audio) and the hybrid recording probe. The settings service
// sets both at load and in its setters. Values may be read from any thread; the signals are
// emitted on the thread that changed the value.
class ProcessFlags final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProcessFlags)
    Q_PROPERTY(bool systemAudio READ systemAudio WRITE setSystemAudio NOTIFY systemAudioChanged)
    Q_PROPERTY(bool hybridProbe READ hybridProbe WRITE setHybridProbe NOTIFY hybridProbeChanged)

public:
    static ProcessFlags& instance();

    // Whether recordings also capture what the computer plays (on until the settings say off).
    static bool systemAudioOn() { return instance().systemAudio(); }
    // Whether hybrid recordings write the diagnostic WAV tracks (off until switched on).
    static bool hybridProbeOn() { return instance().hybridProbe(); }

    bool systemAudio() const { return m_systemAudio.load(); }
    void setSystemAudio(bool on);
    bool hybridProbe() const { return m_hybridProbe.load(); }
    void setHybridProbe(bool on);

    ProcessFlags() = default;

Q_SIGNALS:
    void systemAudioChanged(bool on);
    void hybridProbeChanged(bool on);

private:
    std::atomic<bool> m_systemAudio { true };
    std::atomic<bool> m_hybridProbe { false };
};

} // namespace mebrix::settings
