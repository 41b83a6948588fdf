/*
 * Runs the main window's content for one connected device. The constructor shows an empty page and
 * loads the rights; the first answer, or a handled failure, leads to build(), which creates the
 * sidebar, the areas and the holder for details. Navigation lives in m_area and m_detail: methods
 * change these two and then call refreshNavigation(). Data is refreshed by bumping two counters
 * that make the shared lists reload. Coroutines that use the shell after an await hold a QPointer
 * and check it first.
 */
#include "screens/shell/app_shell.h"

#include "controls/app_button.h"
#include "controls/notice_dialog.h"
#include "l10n/l.h"
#include "lists/shared_meeting_list.h"
#include "lists/shared_project_list.h"
#include "meetings/meeting_exception.h"
#include "meetings/sessions_client.h"
#include "recording/kept_recordings.h"
#include "rights/rights_client.h"
#include "screens/overview/overview_area.h"
#include "screens/projects/project_list_source.h"
#include "screens/projects/projects_area.h"
#include "screens/recording/recording_start_dialog.h"
#include "screens/settings/attach_connection_check.h"
#include "screens/settings/settings_screen.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/job_watch_scope.h"
#include "screens/shell/kept_recordings_banner.h"
#include "screens/shell/meetings_area.h"
#include "screens/shell/needs_device.h"
#include "screens/shell/reachability_scope.h"
#include "screens/shell/recording_scope.h"
#include "screens/shell/rights_scope.h"
#include "screens/shell/shell_areas.h"
#include "screens/shell/shell_icons.h"
#include "screens/shell/sidebar_meetings.h"
#include "screens/shell/unreachable_banner.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "status/reachability.h"
#include "summary/job_watch.h"
#include "theme/current_theme.h"
#include "theme/system_appearance.h"
#include "upload/upload_flow.h"
#include "widgets/avatar_welcome_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

// Several members are built from m_appliance.connection, so m_appliance has to be declared before
// them; members are initialised in declaration order, whatever the order written here.
AppShell::AppShell(ConnectedAppliance appliance, pairing::PairingService pairing, QWidget* parent)
    : QWidget(parent)
    , m_appliance(std::move(appliance))
    , m_pairing(std::move(pairing))
    , m_reachability(status::Reachability::instance())
    , m_meetingsReload(new ReloadCounter(this))
    , m_projectsReload(new ReloadCounter(this))
    , m_meetingList(new lists::SharedMeetingList(m_appliance.connection, this))
    , m_projectList(new lists::SharedProjectList(m_appliance.connection, this))
    , m_rightsScope(new RightsScope(this))
    , m_jobWatch(new JobWatchScope(this, m_appliance.connection,
          { [this](const QString& meetingId) { _onRunFinished(meetingId); }, [this] { _reloadMeetings(); } }))
    , m_recording(new RecordingScope(this, m_appliance.connection, m_appliance.username))
    , m_pages(new QStackedWidget(this))
{
    connect(m_recording, &RecordingScope::changed, this, &AppShell::_onRecording);
    // Views ask for fresh data by bumping a counter, and the shared list reloads once for all who
    // show it.
    connect(m_meetingsReload, &ReloadCounter::changed, m_meetingList, &lists::SharedMeetingList::reload);
    connect(m_projectsReload, &ReloadCounter::changed, m_projectList, &lists::SharedProjectList::reload);
    // An account that only administers asks for no content at all.
    connect(m_rightsScope, &RightsScope::changed, this, [this] {
        // Evaluated on each change of the rights, so access to content is given back when the
        // account stops being a pure administrator.
        const bool access = !m_rightsScope->rights().isPureAdministrator();
        m_meetingList->setContentAccess(access);
        m_projectList->setContentAccess(access);
    });
    setObjectName(u"appShell"_s);
    // Done before any child is created, so widgets built later can find the reachability state
    // through the shell.
    ReachabilityScope::provide(this, &m_reachability);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pages);
    // Until the rights are known: an empty page in the background colour.
    m_pages->addWidget(new QWidget(m_pages));

    // The knock runs every 10 seconds while the device does not answer.
    const QPointer<AppShell> self(this);
    m_reachability.setKnockRoutine([self] {
        if (self)
            self->_anklopfen();
    });
    // Knocking reloads the lists, while this signal also loads the rights again once the device is
    // back.
    connect(
        &m_reachability, &status::Reachability::reachableChanged, this, &AppShell::_erreichbarkeitGeaendert);
    // applicationStateChanged belongs to QGuiApplication, so a plain QCoreApplication simply goes
    // without this refresh.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Back in the foreground: every list fetches again.
            if (state == Qt::ApplicationActive && m_built)
                _dataChanged();
        });
    }
    // Comes last because the coroutine starts running inside this call, up to its first
    // suspension, and needs the members and connections above.
    _loadRights();
}

AppShell::~AppShell()
{
    // The reachability object is not owned by the shell, so the routine stored in it has to be
    // taken back here.
    m_reachability.clearKnockRoutine();
    // Disconnected before dispose(), so a change signalled while the recording shuts down cannot
    // call _onRecording() on a shell that is being destroyed.
    disconnect(m_recording, nullptr, this, nullptr);
    m_recording->dispose();
    m_jobWatch->dispose();
}

QWidget* AppShell::areaWidget(ShellArea area) const
{
    // Null until build() has created the areas.
    return m_areas ? m_areas->widget(int(area)) : nullptr;
}

// Runs once, from _loadRights(), after m_rights and the starting area are set. It reads both, so
// it cannot move ahead of them.
void AppShell::build()
{
    // Has to be set before refreshNavigation() at the end, which returns at once while it is
    // false.
    m_built = true;
    auto* page = new QWidget(m_pages);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = new UnreachableBanner(page);
    column->addWidget(m_banner);
    // Accounts that may not record get no such banner, so _onRecording() tests the pointer before
    // refreshing it.
    if (m_rights && m_rights->mayRecord()) {
        // Recordings whose audio never fully reached the device wait here for their upload.
        m_keptBanner = new KeptRecordingsBanner(
            m_appliance.connection, recording::KeptRecordings(m_recording->keptOwner()),
            [this] { _reloadMeetings(); }, page);
        column->addWidget(m_keptBanner);
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);

    const QPointer<AppShell> self(this);
    // These closures capture the shell directly; the widgets holding them are its descendants and
    // are destroyed with it.
    AppSidebar::Actions actions;
    actions.go = [this](ShellArea area) { _go(area); };
    actions.openMeeting = [this](const meetings::Meeting& meeting, const QList<meetings::Meeting>& list) {
        _openMeeting(meeting, AllMeetingSiblings {}, list);
    };
    m_sidebar = new AppSidebar(
        m_appliance.name(), m_appliance.username, m_meetingList, m_projectList, actions, page);
    // An app button is enabled only with an action of its own.
    m_sidebar->setNewRecordingAction([this] { _newRecording(std::nullopt); });
    // A session can exist before the sidebar does, and _onRecording() had no sidebar to tell then.
    // The state is therefore fetched once here.
    if (recording::RecordingSession* session = m_recording->existingSession())
        m_sidebar->setRecordingBusy(session->phase() != recording::RecordingPhase::idle);
    // The whole sidebar needs the device.
    m_sidebarGuard = new NeedsDevice(m_sidebar, page);
    row->addWidget(m_sidebarGuard);

    // Two levels of pages: m_content switches between the areas and the detail holder, and m_areas
    // between the areas. An area thus keeps its state while a detail covers it.
    m_content = new QStackedWidget(page);
    m_areas = new QStackedWidget(m_content);
    // The areas, in their order; built once per shell and kept alive.
    OverviewInputs overview;
    overview.fallbackName = m_appliance.username;
    overview.meetings = m_meetingList;
    overview.projects = m_projectList;
    overview.goToRecording = [this] { _backToRecording(); };
    overview.newRecording = [this] { _newRecording(std::nullopt); };
    overview.openMeeting = [this](const meetings::Meeting& meeting, const QList<meetings::Meeting>& list) {
        _openMeeting(meeting, AllMeetingSiblings {}, list);
    };
    overview.allRecordings = [this] { _go(ShellArea::meetings); };
    overview.goToAdministration = [this] { _go(ShellArea::admin); };
    m_overviewArea = new OverviewArea(std::move(overview), m_areas);
    // As with the sidebar, the overview catches up on a recording that began before it was built.
    if (recording::RecordingSession* session = m_recording->existingSession())
        m_overviewArea->setRecordingRunning(session->isActive());
    m_areas->addWidget(m_overviewArea);
    m_meetingsArea = new MeetingsArea(
        m_meetingList, m_projectList,
        [this](const meetings::Meeting& meeting, const QList<meetings::Meeting>& list) {
            _openMeeting(meeting, AllMeetingSiblings {}, list);
        },
        m_areas);
    // The areas are added as overview, meetings, projects, administration, settings.
    // refreshNavigation() and areaWidget() use int(ShellArea) as the index, so this order has to
    // match the enum's values.
    m_areas->addWidget(m_meetingsArea);
    // Fed by the shared list, which the projects reload counter already reloads.
    m_areas->addWidget(new ProjectsArea(
        m_appliance.connection, [this](const knowledge::Project& project) { _openProject(project); }, nullptr,
        new SharedProjectListSource(m_projectList, this), m_areas));
    m_areas->addWidget(new AdminArea([this] { _go(ShellArea::settings); }, m_areas));
    SettingsScreen::Actions settingsActions;
    // The settings screen hands back the rights after a saved profile. They are stored first, then
    // passed to the scope and the sidebar.
    settingsActions.rightsChanged = [this](const rights::UserRights& rights) {
        m_rights = rights;
        m_rightsScope->setRights(rights);
        m_sidebar->refreshRights();
    };
    // Checked at the time of the click, against the rights held then and not those known when the
    // screen was built.
    settingsActions.goToAdministration = [this] {
        if (m_rights && m_rights->mayManageUsers())
            _go(ShellArea::admin);
    };
    // Passed as a function, because the session may not exist yet when the screen is built.
    settingsActions.recording = [this] { return m_recording->existingSession(); };
    settingsActions.connectionCheck = [this](DeviceConnectionCard* card, const ConnectedAppliance& appliance) {
        attachConnectionCheck(card, m_pairing, appliance);
    };
    // Setting the flag first makes a later _zurueckZurAnmeldung() return at once, so signedOut is
    // not emitted a second time from there.
    settingsActions.backToStart = [this] {
        m_signingOut = true;
        Q_EMIT signedOut();
    };
    m_settingsScreen = new SettingsScreen(m_appliance, m_pairing, std::move(settingsActions), m_areas);
    m_areas->addWidget(m_settingsScreen);
    m_content->addWidget(m_areas);
    // showDetail() puts each detail page into this holder's layout, so the layout has to exist
    // beforehand.
    m_detailHolder = new QWidget(m_content);
    auto* holderLayout = new QVBoxLayout(m_detailHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_content->addWidget(m_detailHolder);
    row->addWidget(m_content, 1);

    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    // Both flags are true because nothing has been shown yet: the starting area is selected and
    // the detail state applied.
    refreshNavigation(true, true);
    // The first load, for every view at once.
    m_meetingList->reload();
    m_projectList->reload();
}

// Carries m_area and m_detail over to the widgets. areaChanged only decides about the fade;
// detailChanged rebuilds the detail page, so passing it without need would throw away what the
// open page holds.
void AppShell::refreshNavigation(bool areaChanged, bool detailChanged)
{
    // Before build() there are no widgets; it applies the stored state itself at its end.
    if (!m_built)
        return;
    m_areas->setCurrentIndex(int(m_area));
    if (detailChanged)
        showDetail();
    m_content->setCurrentWidget(hasDetail(m_detail) ? m_detailHolder : static_cast<QWidget*>(m_areas));
    // An area hidden behind a detail does not fade. A new detail page gets its own fade in
    // showDetail().
    if (areaChanged && !hasDetail(m_detail))
        animateIn(m_areas);
    m_sidebar->setNavigation(m_area, m_detail);
    Q_EMIT navigationChanged();
}

void AppShell::showDetail()
{
    // The page may be the one whose callback led here, so it is hidden now and deleted only from
    // the event loop.
    if (m_detailPage) {
        m_detailPage->hide();
        m_detailPage->deleteLater();
        m_detailPage = nullptr;
    }
    AreaPage* page = nullptr;
    // A closure and not a finished text, so the label can be worked out from the current area and
    // detail whenever the page asks.
    const auto backLabel = [this] { return backTargetLabel(m_area, m_detail); };
    if (const auto* meeting = std::get_if<MeetingDetailTarget>(&m_detail))
        page = new MeetingDetailPage(
            *meeting, backLabel, [this] { _leaveDetail(); }, meetingDetailInputs(*meeting), m_detailHolder);
    else if (const auto* project = std::get_if<ProjectDetailTarget>(&m_detail))
        page = new ProjectDetailPage(
            *project, backLabel, [this] { _leaveDetail(); }, projectDetailInputs(*project), m_detailHolder);
    // With std::monostate neither branch matched: no detail is open, and removing the old page was
    // all there was to do.
    if (!page)
        return;
    m_detailHolder->layout()->addWidget(page);
    m_detailPage = page;
    page->show();
    animateIn(page);
}

void AppShell::animateIn(QWidget* widget)
{
    // Skipped when the system asks for less motion or the shell is not on screen, where the fade
    // would not be seen.
    if (theme::reducedMotion() || !isVisible())
        return;
    // Fades in from half opacity over 220 ms.
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.5);
    widget->setGraphicsEffect(effect);
    // Owned by the effect, so both go together. A second call on the same widget replaces the
    // effect and thereby ends the fade still running on it.
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(220);
    fade->setStartValue(0.5);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    const QPointer<QWidget> target(widget);
    // Taking the effect off again lets the widget paint directly and not through an offscreen
    // buffer.
    connect(fade, &QPropertyAnimation::finished, widget, [target] {
        if (target)
            target->setGraphicsEffect(nullptr);
    });
    fade->start();
}

void AppShell::_dataChanged()
{
    // Each bump emits changed, which the constructor connected to the reload of the matching
    // shared list.
    m_meetingsReload->bump();
    m_projectsReload->bump();
}

void AppShell::_reloadMeetings()
{
    m_meetingsReload->bump();
}

// The closures hold the shell weakly and can therefore be called, or wait in the event queue,
// after it is gone.
MeetingDetailInputs AppShell::meetingDetailInputs(const MeetingDetailTarget& target)
{
    const QPointer<AppShell> self(this);
    MeetingDetailInputs inputs;
    inputs.connection = m_appliance.connection;
    inputs.keptUser = m_appliance.username;
    inputs.meeting = target.meeting;
    inputs.expectProcessing = target.expectProcessing;
    inputs.jobWatch = m_jobWatch->watch();
    // Called directly, since it only bumps the counters and leaves the reporting page in place.
    inputs.changed = [self] {
        if (self)
            self->_dataChanged();
    };
    // Deferred: leaving the detail deletes the page whose screen is reporting.
    inputs.gone = [self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->_detailVerschwunden();
        });
    };
    // Deferred like the one above: opening the project replaces the page that is making this call.
    inputs.openProject = [self](const knowledge::Project& project) {
        QTimer::singleShot(0, self, [self, project] {
            if (self)
                self->_openProject(project);
        });
    };
    return inputs;
}

ProjectDetailInputs AppShell::projectDetailInputs(const ProjectDetailTarget& target)
{
    const QPointer<AppShell> self(this);
    ProjectDetailInputs inputs;
    inputs.connection = m_appliance.connection;
    inputs.project = target.project;
    inputs.changed = [self] {
        if (self)
            self->_dataChanged();
    };
    // Deferred: leaving the detail deletes the page whose screen is reporting.
    inputs.gone = [self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->_detailVerschwunden();
        });
    };
    // Copied because target refers into m_detail, which is overwritten as soon as another page
    // opens, while the closures live on.
    const knowledge::Project project = target.project;
    // The project travels along as the source of the siblings, so that leaving the meeting can
    // lead back to it.
    inputs.openMeeting = [self, project](const meetings::Meeting& meeting, const QList<meetings::Meeting>& list) {
        QTimer::singleShot(0, self, [self, project, meeting, list] {
            if (self)
                self->_openMeeting(meeting, ProjectMeetingSiblings { project }, list);
        });
    };
    const QString projectId = target.project.id;
    // Not deferred, because starting a recording does not replace the page at once; that happens
    // only after an answer has been awaited.
    inputs.startRecording = [self, projectId] {
        if (self)
            self->_newRecording(projectId);
    };
    return inputs;
}

void AppShell::_onRunFinished(const QString&)
{
    // A hidden shell skips the reload when a run finishes.
    if (isVisible())
        _dataChanged();
}

void AppShell::_go(ShellArea area)
{
    // Choosing the area already shown does nothing. With a detail open the same click goes on:
    // meetings chosen while a meeting is open closes that meeting and shows the list.
    if (area == m_area && !hasDetail(m_detail))
        return;
    // Has to be read before m_detail is cleared, otherwise the old detail page would not be
    // removed.
    const bool detailWasOpen = hasDetail(m_detail);
    m_area = area;
    m_detail = std::monostate {};
    refreshNavigation(true, detailWasOpen);
    _dataChanged();
}

void AppShell::_openMeeting(const meetings::Meeting& meeting, const MeetingSiblingSource& siblings,
    const QList<meetings::Meeting>& list)
{
    Q_UNUSED(list); // the meeting detail takes its siblings from here once it exists
    // m_area stays as it is, so leaving the meeting returns to the area it was opened from.
    m_detail = MeetingDetailTarget { meeting, siblings, false };
    refreshNavigation(false, true);
    _dataChanged();
}

void AppShell::_openProject(const knowledge::Project& project)
{
    m_detail = ProjectDetailTarget { project };
    refreshNavigation(false, true);
}

// Goes back one step at a time. From an area to a project and on to one of its meetings, the first
// call returns to the project and the second to the area.
void AppShell::_leaveDetail()
{
    if (const auto* meeting = std::get_if<MeetingDetailTarget>(&m_detail)) {
        if (const knowledge::Project* project = meeting->fromProject()) {
            // The pointer leads into m_detail itself. The new target copies the project before the
            // assignment destroys the meeting that holds it.
            m_detail = ProjectDetailTarget { *project };
            refreshNavigation(false, true);
            return;
        }
    }
    m_detail = std::monostate {};
    refreshNavigation(true, true);
}

// Both kinds of detail end here when they report themselves gone; the lists reload so that the
// entry does not stay in them.
void AppShell::_detailVerschwunden()
{
    _dataChanged();
    _leaveDetail();
}

// Asks for a listing of one entry and throws the result away; what counts is that the device
// answered. The lists then reload in full.
QCoro::Task<> AppShell::_anklopfen()
{
    const QPointer<AppShell> self(this);
    const meetings::SessionsClient sessions(m_appliance.connection);
    try {
        auto listing = sessions.list(1);
        co_await std::move(listing);
    } catch (...) {
        co_return; // the reachability state keeps counting
    }
    if (self)
        _dataChanged();
}

QCoro::Task<> AppShell::_loadRights()
{
    const QPointer<AppShell> self(this);
    // Starts from the rights already held, so a failed request on a reconnect leaves them
    // unchanged. On the first load that means default rights.
    rights::UserRights rights = m_rights.value_or(rights::UserRights {});
    const rights::RightsClient client(m_appliance.connection);
    try {
        auto request = client.me();
        rights = co_await std::move(request);
    } catch (const meetings::MeetingException&) {
        // Keeps what it had: the shell still opens, without recording and administration.
    }
    if (!self)
        co_return;
    m_rights = rights;
    m_rightsScope->setRights(rights);
    // Read and cleared before use, so the jump to the administration can happen once per shell.
    const bool first = m_firstRightsLoad;
    m_firstRightsLoad = false;
    // A pure administrator lands on the administration (on the first load only: a reconnect does
    // not pull them out of the settings).
    if (first && rights.isPureAdministrator())
        m_area = ShellArea::admin;
    if (!m_built)
        build();
    else
        refreshNavigation(false, false);
    m_sidebar->refreshRights();
    // Runs once control is back in the event loop, with the page in place. The shell is the
    // timer's context, so the call is dropped if the shell is destroyed first.
    QTimer::singleShot(0, this, [this] {
        _bindPersonalSettings();
        _maybeAskForAvatar();
    });
}

void AppShell::_bindPersonalSettings()
{
    settings::SettingsService* service = settings::SettingsScope::maybeOf();
    // Without a settings service or without rights there is nothing to bind.
    if (!service || !m_rights)
        return;
    const QPointer<AppShell> self(this);
    // Runs after each load of the rights, so a reconnect binds the preferences the device holds
    // now. The callback is weak because the service is not owned by the shell.
    service->bindAccount(
        m_rights->preferenceCatalog, m_rights->preferences, [self](const QJsonObject& preferences) {
            if (self)
                self->pushPreferences(preferences);
        });
}

// Takes the map by value and uses no member after the await, so it needs no check whether the
// shell still exists.
QCoro::Task<> AppShell::pushPreferences(QJsonObject preferences)
{
    const rights::RightsClient client(m_appliance.connection);
    try {
        rights::ProfileUpdate update;
        update.preferences = std::move(preferences);
        auto request = client.updateMe(std::move(update));
        co_await std::move(request);
    } catch (const meetings::MeetingException&) {
        // The device keeps the old preferences; the next change sends the whole map again.
    }
}

QCoro::Task<> AppShell::_maybeAskForAvatar()
{
    settings::SettingsService* service = settings::SettingsScope::maybeOf();
    // Asks only accounts with a profile id and no avatar yet. An empty user name is left out
    // because the mark for having asked is stored under that name.
    if (!service || !m_rights || !m_rights->id || m_rights->avatar || m_rights->username.isEmpty()
        || service->hasSeenAvatarPrompt(m_rights->username))
        co_return;
    // Marked before the dialog: it is offered once, whatever happens to it.
    service->markAvatarPromptSeen(m_rights->username);
    const QPointer<AppShell> self(this);
    const transport::PinnedConnection connection = m_appliance.connection;
    auto dialog = widgets::showAvatarWelcomeDialog(this, m_rights->avatarChoices, m_rights->shownName());
    const std::optional<QString> chosen = co_await std::move(dialog);
    // No choice ends here without a request, and the mark set above keeps the question from coming
    // back.
    if (!self || !chosen)
        co_return;
    try {
        rights::ProfileUpdate update;
        update.avatar = *chosen;
        const rights::RightsClient client(connection);
        auto request = client.updateMe(std::move(update));
        const rights::Profile profile = co_await std::move(request);
        if (!self || !m_rights)
            co_return;
        // Merged into the rights as they are now. A reconnect may have replaced them while the
        // dialog was open, and an older copy would undo that.
        m_rights = m_rights->withProfile(profile);
        m_rightsScope->setRights(*m_rights);
        m_sidebar->refreshRights();
    } catch (const meetings::MeetingException&) {
    }
}

void AppShell::_erreichbarkeitGeaendert(bool reachable)
{
    if (!reachable)
        return; // the banner and the dimmed controls follow the state by themselves
    // The rights may have changed while the device was away, so they are loaded again together
    // with the lists. _loadRights() builds the page if that has not happened yet.
    _loadRights();
    _dataChanged();
}

QCoro::Task<> AppShell::_zurueckZurAnmeldung()
{
    // The flag is shared with the settings screen's way out, so only the first of the two signs
    // out.
    if (m_signingOut)
        co_return;
    m_signingOut = true;
    const QPointer<AppShell> self(this);
    // Forgotten before the request, so the local account is dropped even when the device cannot be
    // reached.
    if (settings::SettingsService* service = settings::SettingsScope::maybeOf())
        service->forgetAccount();
    // The service and the peer are copied into the coroutine, so the request can finish even if
    // the shell is destroyed meanwhile.
    const pairing::PairingService pairing = m_pairing;
    const discovery::AppliancePeer peer = m_appliance.peer;
    try {
        auto signOut = pairing.signOut(peer);
        co_await std::move(signOut);
    } catch (...) {
        // Ignored: the account is forgotten here either way.
    }
    if (self)
        Q_EMIT signedOut();
}

QCoro::Task<> AppShell::_leaveBlockedAccount()
{
    if (m_blockedHandled)
        co_return;
    // Set before the dialog opens: the recording can report further changes while the notice is
    // up, and each would otherwise open another one.
    m_blockedHandled = true;
    const QPointer<AppShell> self(this);
    controls::NoticeDialogOptions options;
    options.title = L::pick(u"Konto gesperrt"_s, u"Account disabled"_s);
    options.text = L::pick(u"Ihr Konto wurde gesperrt. Bitte wenden Sie sich an den Administrator."_s,
                       u"Your account has been disabled. Please contact your administrator."_s)
        + u"\n\n"_s
        + L::pick(u"Eine laufende Aufnahme wurde vom Gerät beendet und ist gespeichert."_s,
            u"A running recording was ended by the device and has been saved."_s);
    options.buttonLabel = L::pick(u"Zur Anmeldung"_s, u"Go to sign-in"_s);
    options.icon = shellIcon(ShellIcon::signOut, theme::colors().onAccent, 18);
    auto notice = controls::showNoticeDialog(this, options);
    co_await std::move(notice);
    // Signing out waits until the notice has been closed, and the shell may have gone by then.
    if (self)
        co_await _zurueckZurAnmeldung();
}

QCoro::Task<> AppShell::_newRecording(std::optional<QString> projectId)
{
    const QPointer<AppShell> self(this);
    // A running recording is named by the start report; no dialog to fill in for nothing.
    if (m_recording->existingSession() && m_recording->existingSession()->isActive()) {
        co_await _startRecording(projectId);
        co_return;
    }
    auto asking = showRecordingStartDialog(m_appliance.connection, this, projectId);
    const std::optional<RecordingStart> answer = co_await std::move(asking);
    if (!self || !answer)
        co_return;
    // Without an audio file the answer asks for a live recording. The project comes from the
    // dialog's answer and no longer from the argument.
    if (!answer->audioFile) {
        co_await _startRecording(answer->projectId);
        co_return;
    }
    auto uploading
        = upload::runAudioUpload(m_appliance.connection, this, *answer->audioFile, answer->projectId);
    const upload::UploadOutcome outcome = co_await std::move(uploading);
    // An upload that yields no meeting id leaves nothing to open or to wait for.
    if (!self || !outcome.meetingId)
        co_return;
    _dataChanged();
    // Tells the watch to expect work on the new meeting, before the detail opens.
    m_jobWatch->watch()->expectWork(*outcome.meetingId);
    co_await _openRecordingMeeting(*outcome.meetingId);
}

QCoro::Task<> AppShell::_startRecording(std::optional<QString> projectId)
{
    const QPointer<AppShell> self(this);
    // The two callbacks offer ways on from here: the first opens the recording in progress, the
    // second asks for a new one with the existing session's project.
    auto starting = m_recording->startRecording(
        projectId,
        [self] {
            if (self)
                self->_backToRecording();
        },
        [self] {
            if (self && self->m_recording->existingSession())
                self->_newRecording(self->m_recording->existingSession()->projectId());
        });
    const recording::RecordingStartResult result = co_await std::move(starting);
    // Other outcomes open nothing. A started recording needs its meeting id as well, since the
    // detail is opened by it.
    if (self && result.outcome == recording::RecordingStartOutcome::started && result.meetingId)
        co_await _openRecordingMeeting(*result.meetingId);
}

// The id is taken by value, because _backToRecording() does not wait for this coroutine and it has
// to keep its own copy.
QCoro::Task<> AppShell::_openRecordingMeeting(QString meetingId)
{
    const QPointer<AppShell> self(this);
    meetings::Meeting meeting;
    try {
        const meetings::SessionsClient client(m_appliance.connection, std::chrono::seconds(15));
        auto fetching = client.get(meetingId);
        meeting = co_await std::move(fetching);
    } catch (const meetings::MeetingException&) {
        // The device knows the meeting only once audio flows: a stand-in until the detail loads.
        meeting.id = meetingId;
        meeting.title = L::pick(u"Unbenannt"_s, u"Untitled"_s);
        meeting.status = meetings::MeetingStatus::recording;
        meeting.createdAt = QDateTime::currentDateTime();
        if (self && m_recording->existingSession())
            meeting.projectId = m_recording->existingSession()->projectId();
    }
    if (self)
        _openMeeting(meeting, AllMeetingSiblings {}, {});
}

void AppShell::_backToRecording()
{
    recording::RecordingSession* session = m_recording->existingSession();
    // A session without an id has no meeting to show yet, so the call does nothing.
    if (session && session->sessionId())
        _openRecordingMeeting(*session->sessionId());
}

// Called on each change of the recording. The busy state and the live dot are set every time,
// while the work at the end of a recording runs only when it stops.
void AppShell::_onRecording()
{
    recording::RecordingSession* session = m_recording->existingSession();
    if (!session)
        return;
    // One recording at a time, also while the last one is still stopping.
    if (m_sidebar)
        m_sidebar->setRecordingBusy(session->phase() != recording::RecordingPhase::idle);
    // Returns before the normal handling, because the account is being left. Once m_blockedHandled
    // is set, later changes pass through to the code below.
    if (session->accountBlocked() && !m_blockedHandled) {
        _leaveBlockedAccount();
        return;
    }
    const bool running = session->isActive();
    if (m_overviewArea)
        m_overviewArea->setRecordingRunning(running);
    // The running recording's dot in the sidebar list.
    if (m_sidebar)
        m_sidebar->meetingList()->setLiveMeetingId(running ? session->sessionId() : std::nullopt);
    // Lets only a change through: for the readings true, true, false the second stops here and the
    // third goes on to the closing work.
    if (running == m_wasRecording)
        return;
    // The recording has just ended: the lists fetch the finished meeting, the banner looks again
    // for audio left behind, and the watch expects work on the session if it has an id.
    if (m_wasRecording && !running) {
        _dataChanged();
        if (m_keptBanner)
            m_keptBanner->refresh();
        if (session->sessionId())
            m_jobWatch->watch()->expectWork(*session->sessionId());
    }
    m_wasRecording = running;
}

} // namespace mebrix::screens
