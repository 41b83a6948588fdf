#pragma once

#include "recording/mic_capture.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace mebrix::recording {

// Keeps the microphone's chunks flowing for the whole recording: when the inner capture stops
// delivering for 2 s, silence fills the gap in real time and the microphone is reopened on the
// system default device (at most every 3 s). The health tells the live view what happened.
class RobustMicCapture final : public MicCapture {
    Q_OBJECT
    Q_PROPERTY(int healthChanges READ healthChanges NOTIFY healthChanged)

public:
    static constexpr qint64 kStallMs = 2000;
    static constexpr qint64 kReopenSpacingMs = 3000;
    static constexpr int kWatchdogMs = 200;
    // The largest piece of silence pushed at once: one second.
    static constexpr qint64 kFillPieceBytes = 16000 * 2;

    // The clock (milliseconds, monotonic) and whether a timer drives the watchdog; tests pass
    // their own clock and call tick() themselves.
    struct Timing {
        std::function<qint64()> now;
        bool ownTimer = true;
    };

    explicit RobustMicCapture(std::unique_ptr<MicCapture> inner, QObject* parent = nullptr);
    RobustMicCapture(std::unique_ptr<MicCapture> inner, Timing timing, QObject* parent = nullptr);
    ~RobustMicCapture() override;

    QCoro::Task<MicStream> start(int sampleRate, std::optional<QString> deviceId) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> dispose() override;
    QCoro::Task<QList<AudioInputDevice>> listDevices() override;

    MicHealth health() const { return m_health; }
    // Grows by one on every health change.
    int healthChanges() const { return m_healthChanges; }
    // The user dismissed the "switched" notice.
    void acknowledge();
    bool isRunning() const { return m_running; }
    bool isReopening() const { return m_reopening; }
    MicCapture* inner() const { return m_inner.get(); }

    // One watchdog check (the timer calls it every 200 ms).
    void tick();

Q_SIGNALS:
    void healthChanged();

private:
    void attach(ChunkStream* stream);
    void onChunk(const QByteArray& pcm16);
    void setHealth(MicHealth health);
    QCoro::Task<> reopen();
    qint64 now() const;

    std::unique_ptr<MicCapture> m_inner;
    std::function<qint64()> m_now;
    QElapsedTimer m_clock;
    QTimer m_watchdog;
    bool m_ownTimer = true;
    bool m_running = false;
    bool m_starting = false;
    int m_generation = 0;
    bool m_reopening = false;
    std::unique_ptr<ChunkStream> m_outer;
    QList<QMetaObject::Connection> m_innerConnections;
    std::optional<qint64> m_lastChunk;
    std::optional<qint64> m_lastFill;
    std::optional<qint64> m_lastReopen;
    int m_failures = 0;
    MicHealth m_health = MicHealth::ok;
    int m_healthChanges = 0;
};

// The capture a recording uses: a RobustMicCapture around a new RecordMicCapture. (In hybrid mode
// it will sit inside the hybrid capture.)
std::unique_ptr<MicCapture> createRecordingMicCapture();
// The robust capture inside `capture` (itself, or the one a hybrid capture wraps), else none.
RobustMicCapture* robustMicIn(MicCapture* capture);

} // namespace mebrix::recording
