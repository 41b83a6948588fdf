#pragma once

#include "friendly_errors/friendly_error.h"
#include "knowledge/cascade_outcome.h"
#include "knowledge/project.h"
#include "knowledge/project_membership.h"
#include "knowledge/projects_client.h"
#include "meetings/meeting.h"
#include "meetings/meeting_page.h"
#include "rights/rights_client.h"
#include "screens/meeting_detail/meeting_actions.h"
#include "screens/projects/project_members.h"
#include "transport/pinned_connection.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QPropertyAnimation;
class QVBoxLayout;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

class ErrorCard;
class MeetingActionFlow;
class ReachabilityWatch;

// What the shell hands to the project detail.
struct ProjectDetailInputs {
    transport::PinnedConnection connection;
    knowledge::Project project; // as known from the list
    std::function<void()> changed; // data changed: lists reload
    std::function<void()> gone; // the project is no longer there: the shell closes the detail
    std::function<void(const meetings::Meeting&, const QList<meetings::Meeting>&)> openMeeting;
    // Starts a recording in this project (the shell's start dialog); none hides the button.
    std::function<void()> startRecording;
};

// One meeting of the project: dot, title, time and owner; the actions menu at the right.
class ProjectMeetingCard final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectMeetingCard)
public:
    ProjectMeetingCard(const meetings::Meeting& meeting, const QColor& dot, bool showOwner, QWidget* parent = nullptr);
    const meetings::Meeting& meeting() const { return m_meeting; }
    MeetingActionsMenu* actions() const { return m_actions; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    meetings::Meeting m_meeting;
    QColor m_dot;
    bool m_showOwner;
    QWidget* m_owner = nullptr;
    MeetingActionsMenu* m_actions;
};

// One project with its members and meetings; its lead edits it, manages members and deletes it.
class ProjectDetailScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectDetailScreen)
public:
    explicit ProjectDetailScreen(ProjectDetailInputs inputs, QWidget* parent = nullptr);
    ~ProjectDetailScreen() override;

    const knowledge::Project& project() const { return m_project; }
    const std::optional<meetings::MeetingPage>& meetingPage() const { return m_page; }
    const std::optional<knowledge::ProjectMembership>& membership() const { return m_membership; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool mayManage() const;
    std::optional<friendly_errors::FriendlyError> error() const;

    QLabel* nameLabel() const { return m_name; }
    QLabel* descriptionLabel() const { return m_description; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* leadMenu() const { return m_menu; }
    ErrorCard* errorCard() const { return m_errorCard; }
    ProjectMembersSection* members() const { return m_members; }
    // The member section inside the open manage dialog, or null.
    ProjectMembersSection* dialogMembers() const { return m_dialogMembers; }
    controls::AppButton* startButton() const { return m_start; }
    QList<ProjectMeetingCard*> cards() const { return m_cards; }
    QLabel* emptyLabel() const { return m_empty; }

    // The screen's steps (also for tests).
    // `keepError`: a reload right after a failure keeps its message.
    QCoro::Task<> load(bool keepError = false);
    QCoro::Task<> manage();
    QCoro::Task<> deleteProject();
    QCoro::Task<> runAction(meetings::Meeting meeting, MeetingAction action);
    QCoro::Task<> addMember();
    QCoro::Task<> changeRole(knowledge::ProjectMember member, QString role);
    QCoro::Task<> removeMember(knowledge::ProjectMember member);

Q_SIGNALS:
    // After every load, action or failure (tests wait for it).
    void refreshed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void refresh();
    void rebuildCards();
    void fail(std::exception_ptr failure, const QString& context = QStringLiteral("projekte"));
    // The meeting list fades to half while it loads (120 ms, at once with reduced motion).
    void fadeList(bool faded);
    void failWith(std::function<friendly_errors::FriendlyError()> wording);
    void setBusy(bool busy);
    void tellChanged();
    void tellGone();
    QCoro::Task<> reloadMembership();
    // One change of the members on the device, then the members as it now has them.
    QCoro::Task<> sendMemberChange(std::function<QCoro::Task<>(const knowledge::ProjectsClient&)> send);
    QCoro::Task<bool> confirmGivingUpLead();
    bool isMe(const knowledge::ProjectMember& member) const;
    MeetingActionFlow actionFlow();

    ProjectDetailInputs m_in;
    knowledge::Project m_project;
    knowledge::ProjectsClient m_projects;
    rights::RightsClient m_rights;
    std::optional<meetings::MeetingPage> m_page;
    std::optional<knowledge::ProjectMembership> m_membership;
    bool m_loading = true;
    bool m_busy = false;
    int m_generation = 0;
    std::exception_ptr m_failure;
    std::function<friendly_errors::FriendlyError()> m_wording;

    QLabel* m_dot = nullptr;
    QLabel* m_name = nullptr;
    QToolButton* m_menu = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_errorHolder = nullptr;
    ErrorCard* m_errorCard = nullptr;
    ProjectMembersSection* m_members = nullptr;
    QPointer<ProjectMembersSection> m_dialogMembers;
    QLabel* m_meetingsHeading = nullptr;
    controls::AppButton* m_start = nullptr;
    QWidget* m_startHolder = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_empty = nullptr;
    QList<ProjectMeetingCard*> m_cards;
    ReachabilityWatch* m_reachability = nullptr;
    QPointer<QPropertyAnimation> m_fade;
};

} // namespace mebrix::screens
