#pragma once

#include "knowledge/project.h"
#include "knowledge/projects_client.h"
#include "meetings/audio_download.h"
#include "meetings/meeting.h"
#include "meetings/meeting_artifact.h"
#include "meetings/sessions_client.h"
#include "meetings/transcript_fragment.h"
#include "rights/rights_client.h"
#include "screens/meeting_detail/meeting_action_flow.h"
#include "screens/meeting_detail/meeting_actions.h"
#include "summary/watch_clock.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::meetings {
class AudioPlayersEngine;
}

namespace mebrix::summary {
class JobWatch;
}

namespace mebrix::widgets {
class ElidedLabel;
}

namespace mebrix::screens {
class LiveRecordingView;
}

namespace mebrix::screens {

class AudioCard;
class KeptCopyNotice;
class DetailSplit;
class ReachabilityWatch;
class StageCard;
class SummaryPanel;
class TranscriptView;

// What the shell hands to the meeting screen.
struct MeetingDetailInputs {
    transport::PinnedConnection connection;
    meetings::Meeting meeting;
    bool expectProcessing = false;
    std::function<void()> gone; // the meeting no longer exists
    std::function<void()> changed; // data changed: lists reload
    std::function<void(const knowledge::Project&)> openProject;
    // The shell's job watch; without one the screen keeps its own.
    summary::JobWatch* jobWatch = nullptr;
    // Time and timers of the poll (tests run it on virtual time); the system's when null.
    std::shared_ptr<summary::WatchClock> clock;
    // Where recordings are kept on this computer; the default folder when none.
    std::optional<QString> keptFolder;
    // The signed-in account: only its copies (on this appliance) are offered here.
    QString keptUser;
};

// One meeting: title, time, owner and project with the actions menu; the processing card while
// the device works (polled every 5 s); the recording with its player; the AI summary beside (or,
// when narrow, above) the transcript, which follows playback.
class MeetingDetailScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingDetailScreen)
public:
    static constexpr std::chrono::milliseconds kPollInterval { 5000 };
    static constexpr std::chrono::seconds kExpectWindow { 90 };
    static constexpr std::chrono::seconds kFollowUpWindow { 15 };
    static constexpr std::chrono::milliseconds kFollowUpPause { 700 };

    explicit MeetingDetailScreen(MeetingDetailInputs inputs, QWidget* parent = nullptr);
    ~MeetingDetailScreen() override;

    const meetings::Meeting& meeting() const { return m_meeting; }
    const QList<meetings::MeetingArtifact>& artifacts() const { return m_artifacts; }
    const QList<meetings::TranscriptFragment>& fragments() const { return m_fragments; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool hasError() const { return bool(m_error); }
    bool isPolling() const;
    bool isPollTickRunning() const { return m_tickRunning; }
    bool isAudioLoaded() const { return m_audio.has_value(); }
    std::optional<bool> projectRight() const { return m_projectRight; }
    const std::optional<QList<knowledge::Project>>& projects() const { return m_projects; }
    meetings::MeetingPermissions permissions() const;

    widgets::ElidedLabel* titleLabel() const { return m_title; }
    QLabel* timeLabel() const { return m_time; }
    QWidget* ownerTag() const { return m_owner; }
    QLabel* systemAudioTag() const { return m_systemAudio; }
    controls::AppButton* projectChip() const { return m_projectChip; }
    MeetingActionsMenu* actionsMenu() const { return m_actions; }
    QWidget* errorCard() const { return m_errorCard; }
    QLabel* errorText() const { return m_errorText; }
    controls::AppButton* retryButton() const { return m_retry; }
    StageCard* stageCard() const { return m_stage; }
    AudioCard* audioCard() const { return m_audioCard; }
    // The recording kept whole on this computer, with its upload (hidden when there is none).
    KeptCopyNotice* keptCopyNotice() const { return m_keptCopy; }
    SummaryPanel* summaryPanel() const { return m_summary; }
    TranscriptView* transcriptView() const { return m_transcript; }
    QStackedWidget* transcriptStack() const { return m_transcriptStack; }
    QLabel* transcriptEmpty() const { return m_transcriptEmpty; }
    DetailSplit* split() const { return m_split; }
    // The live bar and transcript while this meeting is being recorded here, else null or hidden.
    LiveRecordingView* liveView() const { return m_live; }
    bool isRecordingLive() const { return m_isLive; }
    QLabel* noteLabel() const { return m_note; }
    meetings::AudioPlayersEngine* player() const { return m_player; }

    // The screen's steps (also for tests).
    QCoro::Task<> load(bool quiet = false);
    QCoro::Task<> pollTick();
    QCoro::Task<> runAction(MeetingAction action);
    void jumpToSegment(int index);
    void seek(std::chrono::milliseconds position);
    void togglePlayback();

Q_SIGNALS:
    // After every load, poll tick or action (tests wait for it).
    void refreshed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void refresh();
    void pollCheck();
    void watchJobs();
    void followRecording();
    QCoro::Task<> reloadAfterRun();
    QCoro::Task<> loadAudio(meetings::MeetingArtifact artifact);
    QCoro::Task<> loadProjects();
    QCoro::Task<> requestProjectRight();
    QCoro::Task<> rename();
    QCoro::Task<> assignProject();
    QCoro::Task<> share();
    // The shared action dialogs, sending with this screen busy.
    MeetingActionFlow actionFlow();
    QCoro::Task<> exportMeeting();
    QCoro::Task<> deleteMeeting();
    void takeMeeting(const meetings::Meeting& meeting);
    void fail(std::exception_ptr failure);
    void showNote(const QString& text);
    bool recentRunFinished() const;
    // One meeting request, retried once after 700 ms when it fails shortly after a summary run.
    template <typename T> QCoro::Task<T> withFollowUp(std::function<QCoro::Task<T>()> make);

    MeetingDetailInputs m_in;
    meetings::Meeting m_meeting;
    meetings::SessionsClient m_sessions;
    knowledge::ProjectsClient m_projectsClient;
    rights::RightsClient m_rightsClient;
    std::shared_ptr<summary::WatchClock> m_clock;
    std::unique_ptr<summary::WatchTimer> m_pollTimer;
    std::unique_ptr<summary::JobWatch> m_ownWatch;
    QPointer<summary::JobWatch> m_watch;
    meetings::AudioPlayersEngine* m_player;

    QList<meetings::MeetingArtifact> m_artifacts;
    QList<meetings::TranscriptFragment> m_fragments;
    bool m_loading = true;
    std::exception_ptr m_error;
    std::optional<meetings::CachedAudio> m_audio;
    std::optional<meetings::MeetingArtifact> m_audioArtifact; // loaded or being loaded
    std::shared_ptr<meetings::AudioDownloadCancel> m_download;
    std::optional<QList<knowledge::Project>> m_projects;
    bool m_projectsUnreachable = false;
    std::optional<bool> m_projectRight;
    bool m_projectRightRequested = false;
    bool m_busy = false;
    bool m_tickRunning = false;
    bool m_summaryBusy = false;
    std::optional<summary::WatchClock::TimePoint> m_expectSince;
    std::optional<summary::WatchClock::TimePoint> m_lastRunFinished;

    widgets::ElidedLabel* m_title = nullptr;
    MeetingActionsMenu* m_actions = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_ownerDot = nullptr;
    QWidget* m_owner = nullptr;
    QWidget* m_infoRow = nullptr;
    QLabel* m_systemAudio = nullptr;
    QLabel* m_systemAudioIcon = nullptr;
    controls::AppButton* m_projectChip = nullptr;
    QWidget* m_errorCard = nullptr;
    QLabel* m_errorText = nullptr;
    controls::AppButton* m_retry = nullptr;
    StageCard* m_stage = nullptr;
    AudioCard* m_audioCard = nullptr;
    QLabel* m_note = nullptr;
    KeptCopyNotice* m_keptCopy = nullptr;
    SummaryPanel* m_summary = nullptr;
    QWidget* m_transcriptColumn = nullptr;
    QLabel* m_transcriptHeading = nullptr;
    QStackedWidget* m_transcriptStack = nullptr;
    QLabel* m_transcriptEmpty = nullptr;
    TranscriptView* m_transcript = nullptr;
    DetailSplit* m_split = nullptr;
    LiveRecordingView* m_live = nullptr;
    bool m_isLive = false;
    ReachabilityWatch* m_reachability = nullptr;
};

} // namespace mebrix::screens
