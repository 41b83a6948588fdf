#pragma once

#include "controls/modal_sheet.h"
#include "meetings/session_share.h"
#include "meetings/sessions_client.h"
#include "rights/rights_client.h"
#include "rights/selectable_user.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace mebrix::controls {
class AppButton;
struct SearchableSelectOptions;
} // namespace mebrix::controls

namespace mebrix::screens {

// Who may read this one meeting: the list of shares with their withdraw buttons, and a button
// that adds a user from a searchable list.
class MeetingShareDialog final : public controls::ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingShareDialog)
public:
    // Picks a user (tests give their own); none when cancelled.
    using UserPicker
        = std::function<QCoro::Task<std::optional<QString>>(QWidget*, controls::SearchableSelectOptions)>;

    MeetingShareDialog(
        QWidget* anchor, meetings::SessionsClient sessions, QString meetingId, rights::RightsClient rights);

    void setUserPicker(UserPicker picker) { m_pickUser = std::move(picker); }
    // Loads shares and users; the dialog shows at once and fills in.
    QCoro::Task<> load();
    QCoro::Task<> add();
    QCoro::Task<> remove(QString userId);

    const QList<meetings::SessionShare>& shares() const { return m_shares; }
    bool isBusy() const { return m_busy; }
    bool isLoaded() const { return m_loaded; }
    controls::AppButton* shareButton() const { return m_share; }
    controls::AppButton* closeButton() const { return m_close; }
    QLabel* errorLabel() const { return m_error; }
    QList<controls::AppButton*> withdrawButtons() const;
    // The users not yet shared with, by user name.
    QList<rights::SelectableUser> selectableNow() const;

private:
    void rebuild();
    QCoro::Task<> step(std::function<QCoro::Task<>()> run);

    meetings::SessionsClient m_sessions;
    QString m_meetingId;
    rights::RightsClient m_rights;
    UserPicker m_pickUser;
    QList<meetings::SessionShare> m_shares;
    QList<rights::SelectableUser> m_users;
    std::exception_ptr m_failure;
    bool m_busy = false;
    bool m_loaded = false;

    QLabel* m_error;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    controls::AppButton* m_share;
    controls::AppButton* m_close;
};

// Opens the dialog and waits until it is closed.
QCoro::Task<> showMeetingShareDialog(
    QWidget* parent, meetings::SessionsClient sessions, QString meetingId, rights::RightsClient rights);

} // namespace mebrix::screens
