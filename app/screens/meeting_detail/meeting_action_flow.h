#pragma once

#include "knowledge/project.h"
#include "knowledge/projects_client.h"
#include "meetings/meeting.h"
#include "meetings/sessions_client.h"
#include "rights/rights_client.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace mebrix::screens {

// The dialogs and requests behind the meeting actions, shared by the meeting screen and the
// project detail. A flow asks, sends and hands back what the device answered; the caller owns its
// busy state (`sending` runs right before the request) and its error display (request failures
// of the meeting family are thrown). When the anchor widget goes away during a dialog the flow
// ends without sending.
class MeetingActionFlow {
public:
    MeetingActionFlow(QWidget* anchor, transport::PinnedConnection connection);

    // Called right before a flow sends its request (the caller goes busy).
    void setSending(std::function<void()> sending) { m_sending = std::move(sending); }

    // A non-blank title different from the current one: the renamed meeting; none when nothing was sent.
    QCoro::Task<std::optional<meetings::Meeting>> rename(meetings::Meeting meeting);
    // The selection of projects (with "no project"), the losing-sight check, then the move.
    QCoro::Task<std::optional<meetings::Meeting>> assignProject(
        meetings::Meeting meeting, QList<knowledge::Project> projects);
    // Whether the user goes ahead although the meeting would leave their sight (true when it does not).
    QCoro::Task<bool> confirmLosingSight(meetings::Meeting meeting, std::optional<QString> targetProject);
    QCoro::Task<> share(QString meetingId);
    // The confirmation, then the move out of the project. True when it is out (also when the
    // meeting was gone already).
    QCoro::Task<bool> detach(meetings::Meeting meeting);
    // The confirmation, then the delete. True when deleted.
    QCoro::Task<bool> deleteMeeting(QString meetingId);

private:
    void sending() const;

    QPointer<QWidget> m_anchor;
    transport::PinnedConnection m_connection;
    meetings::SessionsClient m_sessions;
    knowledge::ProjectsClient m_projects;
    rights::RightsClient m_rights;
    std::function<void()> m_sending;
};

} // namespace mebrix::screens
