#pragma once

#include "hybrid/hybrid_mixer.h"
#include "hybrid/hybrid_mode.h"
#include "recording/mic_capture.h"
#include "system_audio/hybrid_log.h"
#include "system_audio/hybrid_probe.h"
#include "system_audio/system_audio_capture.h"
#include "system_audio/system_audio_timeline.h"

#include <QPointer>
#include <QQueue>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace mebrix::system_audio {

// The microphone capture of a hybrid recording: wraps the robust microphone capture, pulls what the
// computer plays from the host after every microphone chunk, places it on the microphone's time
// line, measures the echo every 2 s and hands on the mix instead of the microphone chunk. A chunk
// waits (within the time line's lead) for system audio that is still on its way; while chunks wait
// and the microphone brings nothing, the host is polled on its own, so a microphone that falls
// silent does not hold them back. When the system audio cannot be started or fails later, the
// recording goes on with the microphone alone.
class HybridMicCapture final : public recording::MicCapture {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    static constexpr int kRate = 16000;
    static constexpr std::int64_t kWindowSamples = 32'000; // 2 s
    static constexpr std::int64_t kLogEveryWindowUntil = 60 * kRate; // the first minute
    static constexpr std::int64_t kLogSpacing = 30 * kRate; // then every 30 s
    // Changes of the lead are logged at most this often (host time).
    static constexpr std::int64_t kLeadLogSpacing = 2 * kRate;
    // Waiting chunks are looked at after this long without a microphone chunk: a little more than
    // a chunk's spacing, so a steadily delivering microphone leaves the extra polls out.
    static constexpr int kWaitingPollMs = 30;

    // `inner` becomes this object's child (the robust capture, so robustMicIn() finds it).
    HybridMicCapture(std::unique_ptr<recording::MicCapture> inner, std::unique_ptr<SystemAudioCapture> system,
        std::unique_ptr<HybridLog> log, std::unique_ptr<HybridProbe> probe, QObject* parent = nullptr);
    ~HybridMicCapture() override;

    QCoro::Task<recording::MicStream> start(int sampleRate, std::optional<QString> deviceId) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> dispose() override;
    QCoro::Task<QList<recording::AudioInputDevice>> listDevices() override;
    // The system side started with the recording (what the new meeting reports to the device).
    bool systemAudioStarted() const override { return m_systemStartedAtStart; }

    void setPaused(bool paused);

    // For the live controls.
    hybrid::HybridMode mode() const { return m_mode; }
    double microphoneLevel() const { return m_mixer.microphoneLevel(); }
    double systemLevel() const { return m_mixer.systemLevel(); }
    bool systemAvailable() const { return m_systemAvailable; }
    bool isPaused() const { return m_paused; }
    bool isRunning() const { return m_running; }
    int revision() const { return m_revision; }

    recording::MicCapture* inner() const { return m_inner; }
    const SystemAudioTimeline& timeline() const { return m_timeline; }
    // Microphone samples processed (paused chunks not counted).
    std::int64_t position() const { return m_position; }
    int windowCount() const { return m_windows; }

Q_SIGNALS:
    void revisionChanged();

private:
    void onInnerChunk(const QByteArray& pcm16);
    // With `poll`, one poll for the waiting chunks comes first.
    QCoro::Task<> drain(bool poll = false);
    QCoro::Task<> process(QByteArray pcm16);
    QCoro::Task<> pollWaiting();
    void onWaitingTimer();
    void armWaitingTimer();
    // Hands on the waiting chunks whose system audio is there (all of them with `force`).
    void release(bool force);
    void emitChunk(std::span<const std::int16_t> microphone, std::span<const std::int16_t> system, bool paused);
    void logTimeline(bool final);
    void measure(std::span<const std::int16_t> microphone, std::span<const std::int16_t> system);
    void systemAudioLost();
    void raiseRevision();
    void closeOutput();

    recording::MicCapture* m_inner;
    std::unique_ptr<SystemAudioCapture> m_system;
    std::unique_ptr<HybridLog> m_log;
    std::unique_ptr<HybridProbe> m_probe;
    hybrid::HybridMixer m_mixer { kRate, 0.125, 200 };
    SystemAudioTimeline m_timeline;
    bool m_running = false;
    bool m_starting = false;
    int m_generation = 0;
    bool m_paused = false;
    bool m_systemAvailable = false;
    bool m_systemStartedAtStart = false;
    hybrid::HybridMode m_mode = hybrid::HybridMode::micOnly;
    std::int64_t m_position = 0;
    std::vector<std::int16_t> m_measureMicrophone;
    std::vector<std::int16_t> m_measureSystem;
    int m_windows = 0;
    std::optional<std::int64_t> m_lastLoggedAt; // position of the last logged window
    int m_revision = 0;
    std::unique_ptr<recording::ChunkStream> m_output;
    QList<QMetaObject::Connection> m_innerConnections;
    QQueue<QByteArray> m_queue;
    bool m_draining = false;
    // Microphone chunks waiting for their system audio, one per span waiting in the time line.
    std::deque<std::vector<std::int16_t>> m_waiting;
    // Runs only while chunks wait.
    QTimer m_waitingTimer;
    std::int64_t m_loggedLead = SystemAudioTimeline::kMinLead;
    std::optional<std::int64_t> m_leadLoggedAt;
    std::int64_t m_loggedLost = 0;
};

// The capture a recording uses: the robust microphone capture, inside a hybrid capture that talks
// to the host over `messenger` when system audio is on.
std::unique_ptr<recording::MicCapture> createRecordingCapture(
    embedding::Messenger& messenger, bool systemAudio, bool probe);

// The recording session's capture factory: reads the system-audio and probe settings at every
// recording. `messenger` must outlive the factory.
std::function<std::unique_ptr<recording::MicCapture>()> recordingCaptureFactory(
    embedding::Messenger& messenger);

} // namespace mebrix::system_audio
