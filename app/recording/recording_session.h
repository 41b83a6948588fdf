#pragma once

#include "meetings/transcript_fragment.h"
#include "recording/kept_recordings.h"
#include "recording/mic_capture.h"
#include "recording/recording_client.h"
#include "recording/sample_rate_watch.h"
#include "recording/sse_transcript_stream.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace mebrix::recording {

class RobustMicCapture;
class TeeMicCapture;

enum class RecordingPhase { idle, connecting, recording, stopping };

enum class RecordingStartOutcome { started, alreadyRunningHere, staleOnDevice, failed };

struct RecordingStartResult {
    RecordingStartOutcome outcome = RecordingStartOutcome::failed;
    // For started and alreadyRunningHere.
    std::optional<QString> meetingId;
    // For staleOnDevice and failed.
    std::exception_ptr error;
};

// The local copy of the running recording.
enum class LocalCopyHealth {
    // The WAV grows with every chunk.
    writing,
    // No copy could be made (the folder or file cannot be created, e.g. a read-only folder), or
    // none was asked for.
    none,
    // A write failed (disk full, file too large): the WAV grows no more.
    stopped,
};

// The platform's answer to a request to exit.
enum class ExitAnswer { exit, cancel };

// The one live recording of the app: joins the streaming client, its microphone capture and the
// live transcript; keeps the phase, the last error, the meeting id, the elapsed time and the
// transcript fragments; tells every observer (`changed`) after each change. Every recording is
// also written to this computer (KeptRecordings), so that a broken stream loses no audio: the
// recording then goes on into the local file (`streamBroken`, `streamBroke`) until the user stops.
class RecordingSession final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingSession)

public:
    // Makes the capture of one recording (called at every start when the session was not given a
    // capture of its own). The default is createRecordingMicCapture(): the robust microphone.
    //
    // HOOK for hybrid mode: the owner of the session (the shell) calls setCaptureFactory with a
    // factory that returns the hybrid capture around createRecordingMicCapture() when the
    // system-audio setting is on. It is asked anew for every recording, so a changed setting
    // counts from the next start. Whatever it returns, its chunks (after mixing) are what the
    // appliance and the local copy receive.
    using CaptureFactory = std::function<std::unique_ptr<MicCapture>()>;

    // Everything the session makes or asks, replaceable for tests.
    struct Dependencies {
        CaptureFactory captureFactory;
        // The streaming client of one recording (`capture` is not owned by it).
        std::function<std::unique_ptr<RecordingClient>(MicCapture* capture, transport::PinnedConnection)>
            clientFactory;
        std::function<std::unique_ptr<SseTranscriptStream>(transport::PinnedConnection)> transcriptFactory;
        // The server stop of a stale recording.
        std::function<QCoro::Task<>(transport::PinnedConnection, std::chrono::milliseconds)> stopRecording;
        // Local wall time (start time) and a monotonic millisecond clock (the stopwatch).
        std::function<QDateTime()> now;
        std::function<qint64()> monotonicMs;
        // False: no 1-second timer; tests call tick() themselves.
        bool ownTicker = true;
        // Where local copies go; none: no local copy.
        std::optional<QString> keptFolder;
        // The signed-in account the local copies belong to (with the appliance of the connection).
        QString keptUser;
        // Above the worst stop with the client's defaults: the drain (at most 42 s), the close wait
        // (3 s, and 8 s for the appliance's read buffers after a drain) and the server stop (10 s).
        std::chrono::milliseconds exitStopLimit { 70000 };

        static Dependencies defaults();
    };

    // `capture` (optional) is used for every recording and released with the session.
    explicit RecordingSession(transport::PinnedConnection connection,
        std::unique_ptr<MicCapture> capture = nullptr, QObject* parent = nullptr);
    RecordingSession(transport::PinnedConnection connection, std::unique_ptr<MicCapture> capture,
        Dependencies dependencies, QObject* parent = nullptr);
    ~RecordingSession() override;

    void setCaptureFactory(CaptureFactory factory) { m_deps.captureFactory = std::move(factory); }

    // Never fails: failures become the outcome (and `error`). Outside idle (also while the last
    // recording stops) it starts nothing and answers alreadyRunningHere.
    QCoro::Task<RecordingStartResult> start(QString languageCode, QString title,
        std::optional<QString> deviceId = std::nullopt, std::optional<QString> projectId = std::nullopt);
    // Completes when the clean-up is done; nothing in idle.
    QCoro::Task<> stop();
    // True when the appliance confirmed the stop of a stale recording.
    QCoro::Task<bool> clearStale();
    // `ask` gives true when the user chose to stop and close.
    QCoro::Task<ExitAnswer> handleExitRequest(std::function<QCoro::Task<bool>()> ask);
    // True when a recording was running and has been stopped (before sign-out).
    QCoro::Task<bool> stopBeforeSignOut();
    void dispose();

    // One tick of the recording clock (the 1-second timer calls it): sample-rate check, notify.
    void tick();

    const transport::PinnedConnection& connection() const { return m_connection; }
    RecordingPhase phase() const { return m_phase; }
    bool isActive() const
    {
        return m_phase == RecordingPhase::connecting || m_phase == RecordingPhase::recording;
    }
    std::exception_ptr error() const { return m_error; }
    const std::optional<QString>& sessionId() const { return m_sessionId; }
    const std::optional<QString>& projectId() const { return m_projectId; }
    const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
    // The appliance's duration from its latest status, else the stopwatch.
    std::chrono::milliseconds elapsed() const;
    const std::optional<std::chrono::milliseconds>& applianceDuration() const { return m_applianceDuration; }
    QList<meetings::TranscriptFragment> fragments() const;
    const QStringList& fragmentKeys() const { return m_fragmentOrder; }
    bool animates(const QString& key) const { return m_freshKeys.contains(key); }
    std::optional<int> observedSampleRate() const;
    std::optional<int> declaredSampleRate() const;
    bool showSampleRateWarning() const { return m_watch.showWarning(); }
    const SampleRateWatch& sampleRateWatch() const { return m_watch; }
    // The robust microphone of the running recording, or null.
    RobustMicCapture* robustMic() const;
    // The capture of the running recording (the hybrid one in hybrid mode), or null.
    MicCapture* captureInUse() const;
    bool staleOnDevice() const { return m_staleOnDevice; }
    bool clearingStale() const { return m_clearingStale; }
    bool accountBlocked() const { return m_accountBlocked; }
    bool isDisposed() const { return m_disposed; }
    // The stream to the appliance broke during this recording; it goes on into the local file.
    bool streamBroken() const { return m_streamBroken; }
    // While a stop drains the backlog: stream bytes still pending of those at its start.
    struct DrainProgress {
        qint64 pending = 0;
        qint64 total = 0;
    };
    const std::optional<DrainProgress>& drainProgress() const { return m_drain; }
    // What the appliance got of the last stopped recording (none before the first stop).
    const std::optional<RecordingClient::Delivery>& lastDelivery() const { return m_lastDelivery; }
    // Runs a stop of the running recording in a local event loop until the session is idle, at most
    // exitStopLimit (the application is quitting: its own event loop no longer runs). True when idle.
    bool stopBlocking();
    // Whether the running recording is being kept on this computer right now.
    LocalCopyHealth localCopyHealth() const;
    // The local copy of the current or last recording, or none (no local copy could be made).
    std::optional<KeptRecording> localRecording() const;
    RecordingClient* client() const { return m_client.get(); }

Q_SIGNALS:
    // After every change.
    void changed();
    // The stream broke; the recording continues on this computer as far as the local copy is
    // written (localCopyHealth).
    void streamBroke();
    // A recording stopped and its local copy is closed (the meeting id).
    void recordingEnded(const QString& meetingId);

private:
    void notify();
    QCoro::Task<> cleanUp();
    QCoro::Task<> accountWasBlocked();
    void onClientFailure(std::exception_ptr error);
    void onStatus(const RecordingStatus& status);
    void onTranscriptFailure(std::exception_ptr error);
    void onTranscriptFinished();
    void onCapturedChunk(const QByteArray& pcm16);
    void startLocalCopy();
    void onLocalCopyFailed();
    qint64 monotonicNow() const;
    static bool isAccountDisabled(std::exception_ptr error);

    transport::PinnedConnection m_connection;
    std::unique_ptr<MicCapture> m_ownCapture;
    Dependencies m_deps;

    // The running recording's parts.
    std::unique_ptr<MicCapture> m_recordingCapture;
    std::unique_ptr<TeeMicCapture> m_tee;
    std::unique_ptr<RecordingClient> m_client;
    std::unique_ptr<SseTranscriptStream> m_transcript;
    QMetaObject::Connection m_failures;
    QList<QMetaObject::Connection> m_transcriptConnections;
    std::unique_ptr<KeptRecordingWriter> m_localCopy;
    std::optional<KeptRecording> m_lastLocal;
    std::optional<DrainProgress> m_drain;
    std::optional<RecordingClient::Delivery> m_lastDelivery;
    QByteArray m_beforeLocalCopy;

    RecordingPhase m_phase = RecordingPhase::idle;
    std::exception_ptr m_error;
    std::optional<QString> m_sessionId;
    std::optional<QString> m_projectId;
    std::optional<QDateTime> m_startedAt;
    std::optional<qint64> m_stopwatchStart;
    QTimer m_ticker;
    std::optional<std::chrono::milliseconds> m_applianceDuration;
    QHash<QString, meetings::TranscriptFragment> m_fragments;
    QStringList m_fragmentOrder;
    QSet<QString> m_freshKeys;
    bool m_firstStatus = false;
    SampleRateWatch m_watch;
    bool m_staleOnDevice = false;
    bool m_clearingStale = false;
    bool m_accountBlocked = false;
    bool m_streamBroken = false;
    bool m_disposed = false;
};

} // namespace mebrix::recording
