/*
 * Shows one meeting and keeps it in step with the device. Coroutines fetch the artifacts, then the
 * transcript and the audio file, and store the answers in members; refresh() derives most of the
 * visible state from those members. A poll while the device processes, the watch on summary jobs
 * and the end of a local recording trigger further loads. The screen can be destroyed during a
 * wait, so a coroutine that goes on using it holds a guarded pointer and checks it first. Menu
 * actions go through a flow object and share one busy flag.
 */
#include "screens/meeting_detail/meeting_detail_screen.h"

#include "controls/app_button.h"
#include "controls/confirm_dialog.h"
#include "controls/searchable_select_dialog.h"
#include "controls/text_input_dialog.h"
#include "export/meeting_export.h"
#include "friendly_errors/friendly_error.h"
#include "grouping/meeting_grouping.h"
#include "knowledge/project_membership.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "meetings/audio_players_engine.h"
#include "meetings/meeting_exception.h"
#include "recording/kept_recordings.h"
#include "rights/right_names.h"
#include "screens/meeting_detail/audio_card.h"
#include "screens/meeting_detail/detail_icons.h"
#include "screens/meeting_detail/detail_split.h"
#include "screens/meeting_detail/kept_copy_notice.h"
#include "screens/meeting_detail/meeting_action_flow.h"
#include "screens/meeting_detail/share_dialog.h"
#include "screens/meeting_detail/stage_card.h"
#include "screens/meeting_detail/summary_panel.h"
#include "screens/meeting_detail/transcript_model.h"
#include "screens/meeting_detail/transcript_view.h"
#include "screens/recording/live_recording_view.h"
#include "screens/shell/reachability_scope.h"
#include "screens/shell/recording_scope.h"
#include "screens/shell/rights_scope.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "summary/job_watch.h"
#include "summary/summary_client.h"
#include "summary/summary_exception.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "transport/request_log.h"
#include "widgets/audio_player_bar.h"
#include "widgets/elided_label.h"
#include "widgets/meeting_owner_tag.h"

#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Plain text is forced because QLabel otherwise guesses the format: a text with angle brackets
// could be rendered as markup instead of being shown as written.
QLabel* makeLabel(TextStyle style, QWidget* parent, bool muted = false)
{
    auto* label = new QLabel(parent);
    label->setFont(MebrixTypography::font(style));
    label->setTextFormat(Qt::PlainText);
    if (muted)
        label->setProperty("muted", true);
    return label;
}

// A rounded card in the error tone.
class ErrorCardFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& colors = theme::colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::withOpacity(colors.error, 0.45), 1));
        painter.setBrush(theme::withOpacity(colors.error, 0.07));
        // The one pixel pen is centred on the path, so the path is pulled in by half a pixel. For
        // a width of 200 it runs from 0.5 to 199.5 and the stroke covers 0 to 200, without being
        // cut at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// The grey block that stands for the transcript while it loads.
class BlockPlaceholder final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withOpacity(theme::colors().text, 0.06));
        // The block has a fixed height of 160, however tall the stack page is, so it does not fill
        // the whole column.
        painter.drawRoundedRect(QRectF(0, 0, width(), 160), 8, 8);
    }
};

} // namespace

// The order matters: the job watch must be settled before build(), which hands it to the summary
// panel, and build() must run before the connections, which reach into the audio card and the
// transcript. The loads come last, since they refresh widgets right away, before their first wait.
MeetingDetailScreen::MeetingDetailScreen(MeetingDetailInputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_meeting(m_in.meeting)
    , m_sessions(m_in.connection)
    , m_projectsClient(m_in.connection, 15000ms)
    , m_rightsClient(m_in.connection, 10000ms)
    , m_clock(m_in.clock ? m_in.clock : summary::WatchClock::system())
    , m_pollTimer(m_clock->createTimer())
    , m_watch(m_in.jobWatch)
    , m_player(new meetings::AudioPlayersEngine(this))
{
    setObjectName(u"meetingDetail"_s);
    if (!m_watch) {
        // Real time: the injected clock drives this screen's poll only.
        m_ownWatch = std::make_unique<summary::JobWatch>(
            summary::SummaryClient(m_in.connection), summary::WatchClock::system());
        // m_watch is the pointer used everywhere else; m_ownWatch is set just when the screen
        // created the watch itself, which tells the destructor whether it has to dispose it.
        m_watch = m_ownWatch.get();
    }
    build();

    connect(
        m_player, &meetings::AudioPlayersEngine::positionChanged, this, [this](std::chrono::milliseconds at) {
            m_audioCard->player()->setPosition(at);
            m_transcript->setPlaybackPosition(at);
        });
    connect(m_player, &meetings::AudioPlayersEngine::durationChanged, this,
        [this](std::chrono::milliseconds length) {
            // The length given by the artifact wins over the one the player finds out. A length of
            // zero is ignored too, so it cannot overwrite a known value.
            if (length.count() > 0 && !(m_audioArtifact && m_audioArtifact->duration()))
                m_audioCard->player()->setDuration(length);
        });
    connect(m_player, &meetings::AudioPlayersEngine::playingChanged, this,
        [this](bool playing) { m_audioCard->player()->setPlaying(playing); });
    connect(m_player, &meetings::AudioPlayersEngine::completed, this,
        [this] { m_audioCard->player()->setPlaying(false); });
    connect(m_audioCard->player(), &widgets::AudioPlayerBar::toggleRequested, this,
        &MeetingDetailScreen::togglePlayback);
    connect(m_audioCard->player(), &widgets::AudioPlayerBar::seekRequested, this, &MeetingDetailScreen::seek);
    connect(m_watch, &summary::JobWatch::changed, this, &MeetingDetailScreen::watchJobs);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &MeetingDetailScreen::refresh);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &MeetingDetailScreen::refresh);

    // The rights scope is found once the screen sits inside the shell.
    QTimer::singleShot(0, this, [this] {
        if (RightsScope* scope = RightsScope::find(this))
            connect(scope, &RightsScope::changed, this, [this] {
                refresh();
                requestProjectRight();
            });
        if (RecordingScope* scope = RecordingScope::find(this))
            connect(scope, &RecordingScope::changed, this, &MeetingDetailScreen::followRecording);
        followRecording();
        refresh();
    });
    // Set before load() and pollCheck(), so that the poll starts even though the meeting does not
    // report processing yet.
    if (m_in.expectProcessing)
        m_expectSince = m_clock->now();
    // Records the state at opening, because watchJobs() reacts to the change from busy to idle. A
    // run that is already going when the screen opens is then still noticed when it ends.
    m_summaryBusy = m_watch->isBusy(m_meeting.id);
    // Paints the loading state itself before its first request.
    load();
    loadProjects();
    pollCheck();
}

// Ends what could still call back or hold resources: the poll, a running download and the player.
// The player is disposed before the cached audio file it had loaded is discarded. A watch passed
// in from outside belongs to the caller and is left running.
MeetingDetailScreen::~MeetingDetailScreen()
{
    m_pollTimer->stop();
    if (m_download)
        m_download->cancel();
    m_player->dispose();
    if (m_audio)
        meetings::discardCachedAudio(m_audio->path);
    if (m_ownWatch)
        m_ownWatch->dispose();
}

// Creates the widgets once and leaves most texts, icons and visibility to refresh(), so that a
// change of language or theme needs no rebuild.
void MeetingDetailScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = new widgets::ElidedLabel(QString(), this);
    m_title->setObjectName(u"meetingTitle"_s);
    m_title->setFont(MebrixTypography::font(TextStyle::DisplaySmall));
    header->addWidget(m_title, 1);
    m_actions = new MeetingActionsMenu(this);
    connect(
        m_actions, &MeetingActionsMenu::selected, this, [this](MeetingAction action) { runAction(action); });
    header->addWidget(m_actions, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    m_infoRow = new QWidget(this);
    auto* info = new QHBoxLayout(m_infoRow);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(0);
    m_time = makeLabel(TextStyle::BodyMedium, m_infoRow, true);
    m_time->setObjectName(u"meetingTime"_s);
    info->addWidget(m_time);
    m_ownerDot = makeLabel(TextStyle::BodyMedium, m_infoRow, true);
    m_ownerDot->setText(u"  ·  "_s);
    info->addWidget(m_ownerDot);
    info->addStretch(1);
    m_systemAudioIcon = new QLabel(m_infoRow);
    info->addWidget(m_systemAudioIcon);
    info->addSpacing(4);
    m_systemAudio = makeLabel(TextStyle::BodySmall, m_infoRow, true);
    m_systemAudio->setObjectName(u"systemAudioTag"_s);
    info->addWidget(m_systemAudio);
    info->addSpacing(10);
    m_projectChip = new controls::AppButton(QString(), controls::AppButtonVariant::secondary, m_infoRow);
    m_projectChip->setObjectName(u"projectChip"_s);
    m_projectChip->setShrinkLabel(true);
    m_projectChip->setMaximumWidth(240);
    info->addWidget(m_projectChip);
    layout->addWidget(m_infoRow);

    m_errorCard = new ErrorCardFrame(this);
    m_errorCard->setObjectName(u"errorCard"_s);
    auto* errorLayout = new QHBoxLayout(m_errorCard);
    errorLayout->setContentsMargins(16, 12, 12, 12);
    errorLayout->setSpacing(12);
    m_errorText = makeLabel(TextStyle::BodyMedium, m_errorCard);
    m_errorText->setWordWrap(true);
    errorLayout->addWidget(m_errorText, 1);
    m_retry = new controls::AppButton(QString(), controls::AppButtonVariant::secondary, m_errorCard);
    m_retry->setObjectName(u"retryLoad"_s);
    m_retry->setAction([this] { load(); });
    errorLayout->addWidget(m_retry, 0, Qt::AlignVCenter);
    layout->addWidget(m_errorCard);

    m_stage = new StageCard(this);
    layout->addWidget(m_stage);
    m_audioCard = new AudioCard(this);
    layout->addWidget(m_audioCard);
    m_keptCopy = new KeptCopyNotice(m_in.connection, m_meeting.id,
        recording::KeptRecordings(m_in.keptFolder.value_or(recording::KeptRecordings::defaultFolder()),
            recording::KeptOwner::of(m_in.connection, m_in.keptUser)),
        this);
    layout->addWidget(m_keptCopy);
    // The uploaded copy changes what the device holds, so the artifacts are fetched again with the
    // visible loading state.
    connect(m_keptCopy, &KeptCopyNotice::uploaded, this, [this] { load(); });
    m_note = makeLabel(TextStyle::BodySmall, this);
    m_note->setObjectName(u"detailNote"_s);
    m_note->setWordWrap(true);
    m_note->hide();
    layout->addWidget(m_note);

    m_summary = new SummaryPanel(m_in.connection, m_meeting.id, m_watch, this);
    connect(m_summary, &SummaryPanel::jumpToSegment, this, &MeetingDetailScreen::jumpToSegment);

    m_transcriptColumn = new QWidget(this);
    m_transcriptColumn->setObjectName(u"transcriptColumn"_s);
    auto* column = new QVBoxLayout(m_transcriptColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_transcriptHeading = makeLabel(TextStyle::TitleMedium, m_transcriptColumn);
    m_transcriptHeading->setFixedHeight(SummaryPanel::kHeadingRowHeight);
    column->addWidget(m_transcriptHeading);
    m_transcriptStack = new QStackedWidget(m_transcriptColumn);
    // Added first and therefore page 0, which refresh() selects by that index. Another page put in
    // front would break the placeholder.
    m_transcriptStack->addWidget(new BlockPlaceholder(m_transcriptStack));
    m_transcriptEmpty = makeLabel(TextStyle::BodyMedium, m_transcriptStack, true);
    m_transcriptEmpty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_transcriptEmpty->setWordWrap(true);
    m_transcriptStack->addWidget(m_transcriptEmpty);
    m_transcript = new TranscriptView(m_transcriptStack);
    m_transcriptStack->addWidget(m_transcript);
    connect(m_transcript, &TranscriptView::rowActivated, this, [this](int row) {
        // Rows share their index with the list of start times. The row is checked against that
        // list, and without a loaded audio file a click has nothing to seek in.
        if (m_audio && row >= 0 && row < m_transcript->transcript()->starts().size())
            seek(m_transcript->transcript()->starts().at(row));
    });
    column->addWidget(m_transcriptStack, 1);

    // The split ratio comes from the settings where they exist, otherwise from the default. The
    // callback looks the scope up again at each change instead of keeping the pointer, so it copes
    // with settings that have gone.
    auto* settings = settings::SettingsScope::maybeOf();
    const double share = settings ? settings->summarySplit() : settings::SettingsService::defaultSummarySplit;
    m_split = new DetailSplit(m_summary, m_transcriptColumn, share, [](double value) {
        if (auto* store = settings::SettingsScope::maybeOf())
            store->setSummarySplit(value);
    });
    m_split->setParent(this);
    layout->addWidget(m_split, 1);

    m_reachability = new ReachabilityWatch(this, [this](bool) { refresh(); });
}

meetings::MeetingPermissions MeetingDetailScreen::permissions() const
{
    // Computed anew on each call from the user, the meeting and the project right. While that last
    // value is unanswered it is empty, and a refresh after the answer brings the menu up to date.
    return meetings::MeetingPermissions::of(RightsScope::of(this).id, m_meeting, m_projectRight);
}

bool MeetingDetailScreen::isPolling() const
{
    return m_pollTimer->isActive();
}

void MeetingDetailScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Scopes are looked up from the widget's place in the tree, so a new parent can change the
    // user's rights.
    if (event->type() == QEvent::ParentChange)
        refresh();
}

// Brings the widgets in line with the members and sends no request itself, so it can be called
// after each change, in the middle of a load and more than once in a row. State must be written to
// the members first; what is set on these widgets elsewhere may be replaced here.
void MeetingDetailScreen::refresh()
{
    const auto& colors = theme::colors();
    m_title->setFullText(m_meeting.title);
    m_time->setText(L::active().dateTimeMinutes(m_meeting.createdAt));

    // The owner tag follows the meeting's owner.
    const QString ownerName = m_meeting.owner ? m_meeting.owner->name : QString();
    // The name the tag was built for is kept as a property on it. If it differs from the current
    // owner's, the tag is dropped and built again; with the same name the existing tag stays, so
    // frequent refreshes do not recreate it.
    if (m_owner && m_owner->property("ownerName").toString() != ownerName) {
        m_owner->deleteLater();
        m_owner = nullptr;
    }
    if (!m_owner && m_meeting.owner) {
        auto* tag
            = new widgets::MeetingOwnerTag(m_meeting.owner->name, m_meeting.owner->avatar, false, m_infoRow);
        tag->setObjectName(u"ownerTag"_s);
        tag->setProperty("ownerName", ownerName);
        tag->setMaximumWidth(220);
        // Position 2 is right after the time (0) and the dot (1), in front of the stretch. Widgets
        // added before the stretch in build() would shift this index.
        static_cast<QHBoxLayout*>(m_infoRow->layout())->insertWidget(2, tag);
        m_owner = tag;
    }
    m_ownerDot->setVisible(m_owner != nullptr);

    const bool systemAudio = m_meeting.systemAudio.value_or(false);
    m_systemAudio->setVisible(systemAudio);
    if (systemAudio) {
        const QString text = L::pick(u"Systemton enthalten"_s, u"System audio included"_s);
        m_systemAudio->setText(text);
        m_systemAudio->setAccessibleName(text);
        m_systemAudioIcon->setPixmap(detailIcon(DetailIcon::speaker, colors.textMuted, 16).pixmap(16, 16));
    }
    m_systemAudioIcon->setVisible(systemAudio);

    std::optional<knowledge::Project> project;
    if (m_projects)
        project = grouping::projectForMeeting(m_meeting, *m_projects);
    m_projectChip->setVisible(project.has_value());
    if (project) {
        const auto rgb = knowledge::parseHexColor(project->color);
        m_projectChip->setLabel(project->name);
        m_projectChip->setLeadingIcon(controls::colorDotIcon(rgb ? QColor(*rgb) : colors.accent), false);
        m_projectChip->setToolTip(L::pick(u"Projekt öffnen"_s, u"Open project"_s));
        if (!m_busy && m_in.openProject) {
            // A copy goes into the action, so the click opens the project the chip shows even if
            // m_projects is replaced later.
            const knowledge::Project target = *project;
            m_projectChip->setAction([this, target] { m_in.openProject(target); });
        } else {
            m_projectChip->setAction({});
        }
    }

    // hasProject keeps its default of false here, so the menu does not offer the removal from a
    // project even when the meeting is in one.
    MeetingActionsState state;
    state.permissions = permissions();
    state.projectsLoaded = m_projects.has_value();
    state.projectsUnreachable = m_projectsUnreachable;
    m_actions->setState(state);
    m_actions->setEnabled(!m_busy);

    // While the device is unreachable the error card is hidden but m_error is kept. When the
    // reachability changes, the watch calls refresh() and a remaining error shows again. The null
    // check covers a refresh before build() has assigned the watch.
    const bool reachable = m_reachability ? m_reachability->reachable() : true;
    if (m_error && reachable) {
        m_errorText->setText(
            friendly_errors::friendlyError(L::active(), m_error, u"meetingdetail"_s).combined());
        m_retry->setLabel(L::pick(u"Erneut versuchen"_s, u"Try again"_s));
        m_retry->setLeadingIcon(detailIcon(DetailIcon::refresh, colors.text));
        m_retry->setBusy(m_loading);
        m_errorCard->show();
    } else {
        m_errorCard->hide();
    }

    // Collects the kinds of this meeting's running jobs; jobs in another state, such as waiting or
    // finished ones, do not count. With no picture from the watch the set stays empty and the
    // stage card depends on the meeting alone.
    QSet<QString> running;
    if (m_watch)
        if (const auto picture = m_watch->stateOf(m_meeting.id))
            for (const auto& job : picture->current())
                if (job.state == summary::JobState::running)
                    running.insert(job.kind);
    if (const auto content = stageCardContent(m_meeting, running, m_isLive)) {
        m_stage->setContent(*content);
        m_stage->show();
    } else {
        m_stage->hide();
    }

    // While the device still works on the meeting, its recording and transcript are on their way:
    // placeholders, not "there is none".
    const bool coming = m_meeting.isProcessing() || m_meeting.status == meetings::MeetingStatus::recording;
    // The recording can be known while its file is still being fetched. In that case no branch
    // below applies, and the card keeps what loadAudio() put there: the progress, or the notice
    // after a failure.
    const auto audio = meetings::latestOfType(m_artifacts, meetings::kAudioArtifact);
    if ((m_loading && m_artifacts.isEmpty()) || (!audio && coming))
        m_audioCard->showLoading();
    else if (!audio)
        m_audioCard->showNone();
    else if (m_audio)
        m_audioCard->showPlayer(audio->version);

    m_transcriptHeading->setText(L::pick(u"Transkript"_s, u"Transcript"_s));
    m_transcriptEmpty->setText(L::pick(
        u"Für dieses Meeting gibt es kein Transkript."_s, u"There is no transcript for this meeting."_s));
    // Fragments that are already there win over loading, so a reload does not replace a readable
    // transcript with the placeholder.
    if ((m_loading || coming) && m_fragments.isEmpty())
        m_transcriptStack->setCurrentIndex(0);
    else if (m_fragments.isEmpty())
        m_transcriptStack->setCurrentWidget(m_transcriptEmpty);
    else
        m_transcriptStack->setCurrentWidget(m_transcript);

    // The panel gets the transcript's id along with the number of fragments loaded so far. Between
    // the two requests of load() the id can be known while the count is still 0.
    const auto transcript = meetings::latestOfType(m_artifacts, meetings::kTranscriptArtifact);
    m_summary->setTranscript(
        transcript ? std::optional<QString>(transcript->id) : std::nullopt, int(m_fragments.size()));

    // While this meeting records here, the live view takes the place of the player and transcript.
    m_audioCard->setVisible(!m_isLive);
    m_split->setVisible(!m_isLive);
    if (m_live)
        m_live->setVisible(m_isLive);
}

// Called at the start and on changes of the recording scope. It compares the wanted state with
// m_isLive and acts on a difference, so repeated signals while recording cost nothing.
void MeetingDetailScreen::followRecording()
{
    RecordingScope* scope = RecordingScope::find(this);
    recording::RecordingSession* session = scope ? scope->existingSession() : nullptr;
    // The session must belong to this meeting: a recording of another meeting leaves this screen
    // as it is. An idle session counts as not recording.
    const bool live = session && session->sessionId() == m_meeting.id
        && session->phase() != recording::RecordingPhase::idle;
    if (live == m_isLive)
        return;
    if (live && !m_live) {
        // Created at the first recording and kept afterwards; refresh() shows or hides it. It is
        // inserted at the index of the split and takes over its space while the split is hidden.
        m_live = new LiveRecordingView(session, this);
        auto* column = static_cast<QVBoxLayout*>(layout());
        column->insertWidget(column->indexOf(m_split), m_live, 1);
    }
    // Worked out before m_isLive is overwritten, since it depends on the old value.
    const bool ended = m_isLive && !live;
    m_isLive = live;
    refresh();
    // The recording went to the device: its processing is expected and shows from now on.
    if (ended) {
        m_expectSince = m_clock->now();
        // pollCheck() starts the timer, and the tick right after it asks at once instead of
        // waiting for the first interval.
        pollCheck();
        pollTick();
    }
}

// A moment exactly at the end of the window still counts. Without a finished run the answer is
// false, and requests are then not repeated.
bool MeetingDetailScreen::recentRunFinished() const
{
    return m_lastRunFinished && m_clock->now() - *m_lastRunFinished <= kFollowUpWindow;
}

// Runs a request and, if a summary run ended shortly before, repeats it once after a pause when it
// fails with a MeetingException. It takes a factory because a task can be awaited one time only,
// so the second try needs a new one. A failure of the second try reaches the caller, and other
// exception types pass through at once.
template <typename T> QCoro::Task<T> MeetingDetailScreen::withFollowUp(std::function<QCoro::Task<T>()> make)
{
    // Decided before the first wait: the window may close while the request is under way, and the
    // screen may be gone by the time it fails.
    const bool retryOnce = recentRunFinished();
    try {
        auto first = make();
        co_return co_await std::move(first);
    } catch (const meetings::MeetingException&) {
        if (!retryOnce)
            throw;
    }
    // The second try sits behind the handler because C++ does not allow co_await inside a catch
    // block.
    co_await QCoro::sleepFor(kFollowUpPause);
    auto second = make();
    co_return co_await std::move(second);
}

// Fetches the artifacts, then the newest transcript, and starts the audio download without waiting
// for it. A quiet load leaves the loading state alone and, if content was already showing, logs
// its failure instead of putting up the error card. A loud one shows both.
QCoro::Task<> MeetingDetailScreen::load(bool quiet)
{
    QPointer<MeetingDetailScreen> self(this);
    // Taken before the requests. A quiet load of a still empty screen therefore reports its
    // failure visibly: with no artifacts at the start, contentShown is false and the error card
    // appears.
    const bool contentShown = !m_artifacts.isEmpty();
    if (!quiet)
        m_loading = true;
    m_error = nullptr;
    refresh();
    // The request lambdas capture copies instead of the screen, so a retry after the pause does
    // not depend on the screen being alive.
    const meetings::SessionsClient sessions = m_sessions;
    const QString id = m_meeting.id;
    try {
        auto artifactsTask = withFollowUp<QList<meetings::MeetingArtifact>>(
            [sessions, id] { return sessions.artifacts(id); });
        QList<meetings::MeetingArtifact> artifacts = co_await std::move(artifactsTask);
        if (!self)
            co_return;
        // Stored and shown before the transcript is requested, so that the audio card and the
        // summary panel need not wait for the text.
        m_artifacts = artifacts;
        m_loading = false;
        pollCheck();
        refresh();
        if (const auto transcript = meetings::latestOfType(m_artifacts, meetings::kTranscriptArtifact)) {
            const QString artifactId = transcript->id;
            auto transcriptTask = withFollowUp<QList<meetings::TranscriptFragment>>(
                [sessions, id, artifactId] { return sessions.transcript(id, artifactId); });
            QList<meetings::TranscriptFragment> fragments = co_await std::move(transcriptTask);
            if (!self)
                co_return;
            // An unchanged transcript is not set again, which spares the view a reset on quiet
            // reloads. After a real change the playback position is passed on, because the new
            // rows have not been given it yet.
            if (fragments != m_fragments) {
                m_fragments = fragments;
                m_transcript->setFragments(m_fragments);
                m_transcript->setPlaybackPosition(m_player->position());
            }
        }
        // m_audioArtifact is set as soon as a download starts, so a reload during the download
        // does not start it over. A different artifact replaces it, and a failed one has been
        // cleared and is tried again.
        if (const auto audio = meetings::latestOfType(m_artifacts, meetings::kAudioArtifact))
            if (!m_audioArtifact || *m_audioArtifact != *audio)
                loadAudio(*audio);
    } catch (const meetings::MeetingException& failure) {
        if (!self)
            co_return;
        if (quiet && contentShown) {
            transport::RequestLog::instance().note(
                u"Stilles Nachladen gescheitert: "_s + friendly_errors::failureTypeName(failure));
        } else {
            m_error = std::current_exception();
            m_loading = false;
        }
    }
    refresh();
    Q_EMIT refreshed();
}

// Downloads one artifact's file to the cache and hands it to the player. At most one download
// counts as current: a new call cancels the one before. The file in m_audio belongs to the screen,
// which discards it when it is replaced or when the screen goes away.
QCoro::Task<> MeetingDetailScreen::loadAudio(meetings::MeetingArtifact artifact)
{
    QPointer<MeetingDetailScreen> self(this);
    if (m_download)
        m_download->cancel();
    m_download = std::make_shared<meetings::AudioDownloadCancel>();
    // A later loadAudio replaces m_download: this one is then superseded and must leave alone
    // what belongs to its successor.
    const std::weak_ptr<meetings::AudioDownloadCancel> mine = m_download;
    const auto superseded = [this, mine] { return mine.expired() || m_download != mine.lock(); };
    // Set before the first wait, so that load() sees which artifact is already being fetched.
    m_audioArtifact = artifact;
    meetings::AudioDownloadOptions options;
    options.cancel = m_download;
    options.maxBytes = meetings::audioSizeBound(artifact.metadata);
    m_audioCard->showProgress({});
    try {
        auto task = meetings::downloadAudioArtifact(
            artifact.id, m_in.connection,
            [self](const meetings::AudioDownloadProgress& progress) {
                // Progress can still arrive after the screen has gone, so the callback goes
                // through the guarded pointer and not through this.
                if (self)
                    self->m_audioCard->showProgress(progress);
            },
            m_meeting.id, options);
        const meetings::CachedAudio file = co_await std::move(task);
        // The check of self must come first, because superseded() reads a member of the screen. A
        // file that arrives too late has no owner yet and is discarded here, otherwise it would
        // stay in the cache.
        if (!self || superseded()) {
            meetings::discardCachedAudio(file.path);
            co_return;
        }
        if (m_audio)
            meetings::discardCachedAudio(m_audio->path);
        m_audio = file;
        m_player->load(file.path);
        // Without a length in the artifact the player's current value is used. If that is not
        // known yet, the durationChanged handler fills it in later.
        if (const auto duration = artifact.duration())
            m_audioCard->player()->setDuration(*duration);
        else
            m_audioCard->player()->setDuration(m_player->duration());
        m_audioCard->showPlayer(artifact.version);
    } catch (const meetings::MeetingException&) {
        // A superseded download must not clear m_audioArtifact, which by now names its successor's
        // artifact.
        if (!self || superseded())
            co_return;
        // Forgotten so that the next load() tries the same artifact again; the retry button relies
        // on this after a failed download.
        m_audioArtifact.reset();
        if (m_download->isCancelled())
            co_return;
        m_error = std::current_exception();
        m_audioCard->showNone();
    }
    refresh();
    Q_EMIT refreshed();
}

// A failure is not shown as an error of the screen: it sets m_projectsUnreachable, which the menu
// explains at the disabled entry. The project right is asked for in both cases, as it depends on
// the meeting and the user, not on this list.
QCoro::Task<> MeetingDetailScreen::loadProjects()
{
    QPointer<MeetingDetailScreen> self(this);
    try {
        auto task = m_projectsClient.list();
        const knowledge::ProjectPage page = co_await std::move(task);
        if (!self)
            co_return;
        m_projects = page.projects;
        m_projectsUnreachable = false;
    } catch (const std::exception&) {
        if (!self)
            co_return;
        m_projectsUnreachable = true;
    }
    refresh();
    requestProjectRight();
}

// Finds out whether the user may manage the meeting's project, which feeds permissions(). It is
// called from several places and sends one request per assignment; assignProject() clears the flag
// after a move.
QCoro::Task<> MeetingDetailScreen::requestProjectRight()
{
    if (m_projectRightRequested)
        co_return;
    const rights::UserRights user = RightsScope::of(this);
    // Nothing to ask without a project, a known user or a known owner, nor for the owner's own
    // meeting. The flag is still unset at this point, so a call after the rights have arrived can
    // send the request.
    if (!m_meeting.projectId || !user.id || !m_meeting.ownerId || *m_meeting.ownerId == *user.id)
        co_return;
    m_projectRightRequested = true;
    QPointer<MeetingDetailScreen> self(this);
    try {
        auto task = m_projectsClient.members(*m_meeting.projectId);
        const knowledge::ProjectMembership members = co_await std::move(task);
        if (!self)
            co_return;
        m_projectRight = members.mayManage(user);
    } catch (const std::exception&) {
        // The flag stays set, so a failed request is not repeated on each rights change; the right
        // stays unknown.
        co_return;
    }
    refresh();
}

// Starts or stops the poll to match the current state and can be called at any time. Two reasons
// keep it going: the meeting reports processing, or processing is expected and kExpectWindow has
// not passed. The second covers the gap in which the device has the recording but does not report
// work on it yet.
void MeetingDetailScreen::pollCheck()
{
    if (m_expectSince && m_clock->now() - *m_expectSince > kExpectWindow)
        m_expectSince.reset();
    if (m_meeting.isProcessing() || m_expectSince) {
        // A running timer is left alone. Starting it again on each call would push the next tick
        // back by a full interval.
        if (!m_pollTimer->isActive()) {
            QPointer<MeetingDetailScreen> self(this);
            m_pollTimer->start(kPollInterval, [self] {
                if (self)
                    self->pollTick();
            });
        }
    } else {
        m_pollTimer->stop();
    }
}

// Asks for the meeting and reloads its content when something has moved. A failed request is
// dropped without a message: the meeting stays as it was, and the next tick asks again as long as
// the poll runs.
QCoro::Task<> MeetingDetailScreen::pollTick()
{
    // One tick at a time: if an answer takes longer than the interval, the ticks in between are
    // skipped instead of piling up requests.
    if (m_tickRunning)
        co_return;
    m_tickRunning = true;
    QPointer<MeetingDetailScreen> self(this);
    try {
        auto task = m_sessions.get(m_meeting.id);
        const meetings::Meeting fresh = co_await std::move(task);
        if (!self)
            co_return;
        // The expectation has been met, and from here on the reported processing keeps the poll
        // alive. When that ends, pollCheck() can stop at once instead of waiting for the rest of
        // the window.
        if (fresh.isProcessing())
            m_expectSince.reset();
        const auto previousStage = m_meeting.processingStage;
        m_meeting = fresh;
        // Same stage and still processing: no reload. A new stage or a meeting that is not
        // processing: reload. While processing is merely expected the second condition holds on
        // each tick, so content that turns up without a reported stage is found too.
        if (fresh.processingStage != previousStage || !fresh.isProcessing()) {
            load(true);
            // The summary may have been written meanwhile (the job watch may not poll this one).
            m_summary->loadSummary();
            if (m_watch)
                m_watch->refresh(m_meeting.id);
            if (m_in.changed)
                m_in.changed();
        }
    } catch (const meetings::MeetingException&) {
        if (!self)
            co_return;
    }
    m_tickRunning = false;
    pollCheck();
    refresh();
    Q_EMIT refreshed();
}

// Compares the busy state with the last one seen. The step from busy to idle marks the end of a
// run; it opens the window in which withFollowUp() repeats failed requests and schedules a reload.
void MeetingDetailScreen::watchJobs()
{
    const bool busy = m_watch && m_watch->isBusy(m_meeting.id);
    if (m_summaryBusy && !busy) {
        m_lastRunFinished = m_clock->now();
        // The screen as context: the call is dropped if it is gone by then.
        QTimer::singleShot(0, this, [this] { reloadAfterRun(); });
    }
    m_summaryBusy = busy;
    refresh();
}

// Fetches the meeting after a run has ended. If that fails even after the repeat, the screen keeps
// what it shows.
QCoro::Task<> MeetingDetailScreen::reloadAfterRun()
{
    QPointer<MeetingDetailScreen> self(this);
    const meetings::SessionsClient sessions = m_sessions;
    const QString id = m_meeting.id;
    try {
        auto task = withFollowUp<meetings::Meeting>([sessions, id] { return sessions.get(id); });
        const meetings::Meeting fresh = co_await std::move(task);
        if (!self)
            co_return;
        // The run that ends a recording's processing also ends the poll (takeMeeting), so the
        // transcript and audio it produced are fetched here, as a poll tick would have done.
        const bool processingEnded = (m_meeting.isProcessing() && !fresh.isProcessing())
            || m_meeting.processingStage != fresh.processingStage;
        // Must come after the comparison above: it overwrites m_meeting, and the old stage would
        // be lost.
        takeMeeting(fresh);
        if (processingEnded)
            load(true);
    } catch (const meetings::MeetingException&) {
    }
}

// The way in for a meeting changed by an action or a run. The poll is checked against the new
// state before the widgets follow, and the owner of the screen is told last, when the screen is
// already consistent.
void MeetingDetailScreen::takeMeeting(const meetings::Meeting& meeting)
{
    m_meeting = meeting;
    pollCheck();
    refresh();
    if (m_in.changed)
        m_in.changed();
}

// Clears the busy flag first, as the refresh would otherwise leave the menu disabled after a
// failed action.
void MeetingDetailScreen::fail(std::exception_ptr failure)
{
    m_busy = false;
    m_error = std::move(failure);
    refresh();
}

void MeetingDetailScreen::showNote(const QString& text)
{
    m_note->setText(text);
    m_note->show();
    QPointer<QLabel> note(m_note);
    // The timer hides the note just if its own text is still showing. Note A at 0 s and a
    // different note B at 4 s: at 6 s A's timer finds B and leaves it, and B goes at 10 s.
    QTimer::singleShot(6000, m_note, [note, text] {
        if (note && note->text() == text)
            note->hide();
    });
}

// The bar and the transcript move at once, without waiting for the player to report its new
// position.
void MeetingDetailScreen::seek(std::chrono::milliseconds position)
{
    m_audioCard->player()->setPosition(position);
    m_transcript->setPlaybackPosition(position);
    m_player->seek(position);
}

void MeetingDetailScreen::togglePlayback()
{
    if (!m_audio)
        return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

// The index is a position in the transcript's list of start times; one outside of it, for instance
// while no transcript is loaded, is ignored. Without audio the row is still brought into view.
void MeetingDetailScreen::jumpToSegment(int index)
{
    const auto& starts = m_transcript->transcript()->starts();
    if (index < 0 || index >= starts.size())
        return;
    if (m_audio)
        seek(starts.at(index));
    m_transcript->revealRow(index);
}

QCoro::Task<> MeetingDetailScreen::runAction(MeetingAction action)
{
    // The flag is set when a request goes out, not when a dialog opens, so this holds back a
    // second action while the first is being sent.
    if (m_busy)
        co_return;
    switch (action) {
    case MeetingAction::rename:
        co_await rename();
        break;
    case MeetingAction::assignProject:
        co_await assignProject();
        break;
    case MeetingAction::share:
        co_await share();
        break;
    case MeetingAction::exportMeeting:
        co_await exportMeeting();
        break;
    // Does nothing: the state built in refresh() never sets hasProject, so this screen's menu has
    // no such entry.
    case MeetingAction::detach:
        break;
    case MeetingAction::deleteMeeting:
        co_await deleteMeeting();
        break;
    }
}

QCoro::Task<> MeetingDetailScreen::rename()
{
    QPointer<MeetingDetailScreen> self(this);
    try {
        MeetingActionFlow actions = actionFlow(); // outlives the flow's task
        auto flow = actions.rename(m_meeting);
        const std::optional<meetings::Meeting> renamed = co_await std::move(flow);
        // No meeting means that nothing was sent, so the busy flag was not set and needs no
        // clearing.
        if (!self || !renamed)
            co_return;
        m_busy = false;
        takeMeeting(*renamed);
    } catch (const meetings::MeetingException&) {
        if (!self)
            co_return;
        fail(std::current_exception());
    }
    Q_EMIT refreshed();
}

// The list is handed over as it is now. The menu disables the entry until projects have loaded,
// and the check here covers a call without them.
QCoro::Task<> MeetingDetailScreen::assignProject()
{
    if (!m_projects)
        co_return;
    QPointer<MeetingDetailScreen> self(this);
    try {
        MeetingActionFlow actions = actionFlow(); // outlives the flow's task
        auto flow = actions.assignProject(m_meeting, *m_projects);
        const std::optional<meetings::Meeting> moved = co_await std::move(flow);
        if (!self || !moved)
            co_return;
        m_busy = false;
        // The answer belonged to the old project. It is cleared before takeMeeting(), whose
        // refresh would otherwise compute the rights in the new project from it, and then asked
        // for again.
        m_projectRight.reset();
        m_projectRightRequested = false;
        takeMeeting(*moved);
        requestProjectRight();
    } catch (const meetings::MeetingException&) {
        if (!self)
            co_return;
        fail(std::current_exception());
    }
    Q_EMIT refreshed();
}

// Gives each action a fresh flow with this screen as its anchor. The callback turns the screen
// busy right before the request; clearing the flag is up to the action that awaits the result.
MeetingActionFlow MeetingDetailScreen::actionFlow()
{
    MeetingActionFlow flow(this, m_in.connection);
    flow.setSending([this] {
        m_busy = true;
        refresh();
    });
    return flow;
}

QCoro::Task<> MeetingDetailScreen::share()
{
    MeetingActionFlow actions = actionFlow(); // outlives the flow's task
    auto task = actions.share(m_meeting.id);
    // Nothing of the screen is used after the wait, so no guarded pointer is needed here.
    co_await std::move(task);
}

QCoro::Task<> MeetingDetailScreen::exportMeeting()
{
    QPointer<MeetingDetailScreen> self(this);
    std::optional<summary::SummaryResult> stored;
    try {
        auto task = summary::SummaryClient(m_in.connection).summary(m_meeting.id);
        stored = co_await std::move(task);
    } catch (const std::exception&) {
        // A summary that cannot be fetched does not stop the export; it goes on without one.
        stored.reset();
    }
    if (!self)
        co_return;
    std::optional<QString> projectName;
    if (m_projects)
        if (const auto project = grouping::projectForMeeting(m_meeting, *m_projects))
            projectName = project->name;
    std::optional<QString> ownerName;
    if (m_meeting.owner)
        ownerName = m_meeting.owner->name;
    // Snapshots taken before the export runs: a poll tick may replace m_meeting and m_fragments
    // meanwhile, and the export should work on one consistent state. The builder captures its data
    // by value for the same reason and does not touch the screen.
    const meetings::Meeting meeting = m_meeting;
    const QList<meetings::TranscriptFragment> fragments = m_fragments;
    auto build = [meeting, stored, fragments, projectName, ownerName](const exports::ExportChoice& choice) {
        return exports::MeetingExportData { meeting, choice, stored, fragments, projectName, ownerName };
    };
    auto run = exports::runMeetingExport(m_in.connection, this, build, meeting);
    const exports::ExportResult result = co_await std::move(run);
    if (!self)
        co_return;
    if (const auto message = exports::exportOutcomeMessage(result, L::active()))
        showNote(*message);
}

// After a successful delete the busy flag stays set, so no further action can start on a meeting
// that no longer exists. A refusal in the dialog returns before anything has changed.
QCoro::Task<> MeetingDetailScreen::deleteMeeting()
{
    QPointer<MeetingDetailScreen> self(this);
    try {
        MeetingActionFlow actions = actionFlow(); // outlives the flow's task
        auto flow = actions.deleteMeeting(m_meeting.id);
        const bool deleted = co_await std::move(flow);
        if (!self || !deleted)
            co_return;
        // Copied out first, because a receiver of the signal or the first callback may destroy the
        // screen, and m_in with it. The calls below then use locals alone.
        const auto changed = m_in.changed;
        const auto gone = m_in.gone;
        Q_EMIT refreshed();
        if (changed)
            changed();
        if (gone)
            gone();
    } catch (const meetings::MeetingException&) {
        if (!self)
            co_return;
        fail(std::current_exception());
        Q_EMIT refreshed();
    }
}

} // namespace mebrix::screens
