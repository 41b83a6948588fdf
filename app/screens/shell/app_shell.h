#pragma once

#include "pairing/pairing_service.h"
#include "rights/user_rights.h"
#include "screens/connected_appliance.h"
#include "screens/shell/shell_areas.h"
#include "screens/shell/shell_navigation.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class QStackedWidget;

namespace mebrix::status {
class Reachability;
}
namespace mebrix::lists {
class SharedMeetingList;
class SharedProjectList;
} // namespace mebrix::lists

namespace mebrix::screens {

class AppSidebar;
class JobWatchScope;
class KeptRecordingsBanner;
class MeetingsArea;
class NeedsDevice;
class OverviewArea;
class RecordingScope;
class ReloadCounter;
class RightsScope;
class SettingsScreen;
class UnreachableBanner;

// The main screen once a device is paired and a user signed in. Owns the navigation state (the
// area, the detail open over it), the user's rights, the two reload counters every list watches,
// and the knock that runs every 10 seconds while the device does not answer.
class AppShell final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppShell)
public:
    AppShell(ConnectedAppliance appliance, pairing::PairingService pairing, QWidget* parent = nullptr);
    ~AppShell() override;

    const ConnectedAppliance& appliance() const { return m_appliance; }
    ShellArea area() const { return m_area; }
    const ShellDetail& detail() const { return m_detail; }
    // None until the first rights load has finished.
    const std::optional<rights::UserRights>& userRights() const { return m_rights; }
    ReloadCounter* meetingsReload() const { return m_meetingsReload; }
    ReloadCounter* projectsReload() const { return m_projectsReload; }
    // The one meeting list and project list every view of the shell shows, each loaded once per
    // change of its reload counter.
    lists::SharedMeetingList* meetingList() const { return m_meetingList; }
    lists::SharedProjectList* projectList() const { return m_projectList; }
    JobWatchScope* jobWatchScope() const { return m_jobWatch; }
    // The one recording session (made on first use) and its exit guard.
    RecordingScope* recordingScope() const { return m_recording; }
    // Whether the shell shows its content (the rights are known).
    bool isBuilt() const { return m_built; }

    AppSidebar* sidebar() const { return m_sidebar; }
    NeedsDevice* sidebarGuard() const { return m_sidebarGuard; }
    UnreachableBanner* banner() const { return m_banner; }
    // Null for accounts that do not record.
    KeptRecordingsBanner* keptRecordingsBanner() const { return m_keptBanner; }
    QWidget* areaWidget(ShellArea area) const;
    MeetingsArea* meetingsArea() const { return m_meetingsArea; }
    OverviewArea* overviewArea() const { return m_overviewArea; }
    SettingsScreen* settingsScreen() const { return m_settingsScreen; }
    // The page of the open detail, or null.
    AreaPage* detailPage() const { return m_detailPage; }

    // Navigation.
    void _go(ShellArea area);
    void _openMeeting(const meetings::Meeting& meeting, const MeetingSiblingSource& siblings,
        const QList<meetings::Meeting>& list = {});
    void _openProject(const knowledge::Project& project);
    void _leaveDetail();
    void _detailVerschwunden();
    // Reloads.
    void _dataChanged();
    // A summary run ended: every list fetches again.
    void _onRunFinished(const QString& meetingId);
    void _reloadMeetings();
    // The knock while the device does not answer: a list request with limit 1.
    QCoro::Task<> _anklopfen();
    QCoro::Task<> _loadRights();
    // Sign-out: the account is forgotten on this computer, the session ends at the device.
    QCoro::Task<> _zurueckZurAnmeldung();
    // The device disabled the account: a notice, then back to sign-in (once).
    QCoro::Task<> _leaveBlockedAccount();
    // Recording: start with the stored microphone and transcript language (the start dialog will
    // come in front of it), open the recording's meeting, react to the session's changes.
    // The start dialog, then a live recording or the upload of the chosen file.
    QCoro::Task<> _newRecording(std::optional<QString> projectId);
    QCoro::Task<> _startRecording(std::optional<QString> projectId);
    QCoro::Task<> _openRecordingMeeting(QString meetingId);
    void _backToRecording();
    void _onRecording();

Q_SIGNALS:
    // Sign-out is done: the caller returns to a fresh launch gate.
    void signedOut();
    void navigationChanged();

private:
    void build();
    // What the meeting screen of a detail gets from the shell.
    MeetingDetailInputs meetingDetailInputs(const MeetingDetailTarget& target);
    ProjectDetailInputs projectDetailInputs(const ProjectDetailTarget& target);
    void refreshNavigation(bool areaChanged, bool detailChanged);
    void showDetail();
    void animateIn(QWidget* widget);
    void _erreichbarkeitGeaendert(bool reachable);
    void _bindPersonalSettings();
    QCoro::Task<> _maybeAskForAvatar();
    QCoro::Task<> pushPreferences(QJsonObject preferences);

    ConnectedAppliance m_appliance;
    pairing::PairingService m_pairing;
    status::Reachability& m_reachability;

    ShellArea m_area = ShellArea::overview;
    ShellDetail m_detail;
    std::optional<rights::UserRights> m_rights;
    bool m_built = false;
    bool m_firstRightsLoad = true;
    bool m_blockedHandled = false;
    bool m_signingOut = false;
    bool m_wasRecording = false;

    ReloadCounter* m_meetingsReload;
    ReloadCounter* m_projectsReload;
    lists::SharedMeetingList* m_meetingList;
    lists::SharedProjectList* m_projectList;
    RightsScope* m_rightsScope;
    JobWatchScope* m_jobWatch;
    RecordingScope* m_recording;

    QStackedWidget* m_pages;
    UnreachableBanner* m_banner = nullptr;
    KeptRecordingsBanner* m_keptBanner = nullptr;
    AppSidebar* m_sidebar = nullptr;
    NeedsDevice* m_sidebarGuard = nullptr;
    QStackedWidget* m_content = nullptr;
    QStackedWidget* m_areas = nullptr;
    QWidget* m_detailHolder = nullptr;
    QPointer<AreaPage> m_detailPage;
    MeetingsArea* m_meetingsArea = nullptr;
    OverviewArea* m_overviewArea = nullptr;
    SettingsScreen* m_settingsScreen = nullptr;
};

} // namespace mebrix::screens
