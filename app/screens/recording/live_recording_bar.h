#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace mebrix::recording {
class RecordingSession;
}

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

class MicHealthNotice;
class PulseDot;
class SystemAudioLiveControls;

// The controls and state of the running recording, read from the session and rebuilt on each of
// its notifications: stop (and pause in hybrid mode), the clock, the state with its dot, the
// microphone health, the sample-rate warning, the local-recording state after a broken stream
// (it promises a copy on this computer only while one is written; else it offers to stop),
// the offer to end a recording stuck on the device, and an alert card with the last error.
class LiveRecordingBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveRecordingBar)
public:
    explicit LiveRecordingBar(recording::RecordingSession* session, QWidget* parent = nullptr);

    controls::AppButton* stopButton() const { return m_stop; }
    controls::AppButton* pauseButton() const { return m_pause; }
    QLabel* clockLabel() const { return m_clock; }
    QLabel* stateLabel() const { return m_state; }
    PulseDot* dot() const { return m_dot; }
    MicHealthNotice* micHealth() const { return m_health; }
    // The hybrid recording's status, levels, mode and pause note (hidden otherwise).
    SystemAudioLiveControls* hybridControls() const { return m_hybrid; }
    QLabel* sampleRateWarning() const { return m_sampleRate; }
    QLabel* localNote() const { return m_local; }
    // Next to the note when the stream broke and nothing is kept here either: stop now.
    controls::AppButton* stopNothingKeptButton() const { return m_stopNothingKept; }
    QWidget* staleOffer() const { return m_stale; }
    controls::AppButton* clearStaleButton() const { return m_clearStale; }
    QWidget* errorCard() const { return m_errorCard; }
    QLabel* errorText() const { return m_errorText; }

    // Everything anew from the session.
    void rebuild();

private:
    QPointer<recording::RecordingSession> m_session;
    QWidget* m_card;
    controls::AppButton* m_stop;
    controls::AppButton* m_pause;
    QLabel* m_clock;
    PulseDot* m_dot;
    QLabel* m_state;
    MicHealthNotice* m_health;
    SystemAudioLiveControls* m_hybrid;
    QLabel* m_sampleRate;
    QWidget* m_localRow;
    QLabel* m_local;
    controls::AppButton* m_stopNothingKept;
    QWidget* m_stale;
    QLabel* m_staleText;
    controls::AppButton* m_clearStale;
    QWidget* m_errorCard;
    QLabel* m_errorText;
};

} // namespace mebrix::screens
