#pragma once

#include "knowledge/cascade_outcome.h"
#include "knowledge/project.h"
#include "knowledge/project_membership.h"
#include "meetings/meeting_page.h"
#include "meetings/sessions_client.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace mebrix::knowledge {

// The client for "/api/v1/projects": projects, their meetings and their members. Failures map into
// the meeting family (a 404 is worded as a missing meeting; the project screens word it
// themselves). Ids travel as one encoded path segment. Stateless: every operation copies what it
// needs, so the client may go before its tasks end.
class ProjectsClient {
public:
    static constexpr std::chrono::milliseconds kTimeout { 15000 };
    static constexpr int kPageSize = 200;
    static constexpr int kMaxPages = 20;
    static constexpr int kMaxNameLength = 200;

    explicit ProjectsClient(
        transport::PinnedConnection connection, std::chrono::milliseconds timeout = kTimeout);

    QCoro::Task<ProjectPage> list() const;
    QCoro::Task<Project> get(QString projectId) const;
    // Blank names fail before any request; longer names are cut to 200 characters.
    QCoro::Task<Project> create(std::optional<QString> color, QString description, QString name) const;
    QCoro::Task<Project> update(
        QString projectId, std::optional<QString> color, QString description, QString name) const;
    QCoro::Task<> deleteProject(QString projectId) const;

    // One page of up to 200 meetings from `offset`.
    QCoro::Task<meetings::MeetingPage> sessions(QString projectId, qint64 offset) const;
    // Every meeting of the project, page by page (at most 20 pages), one request at a time.
    QCoro::Task<meetings::MeetingPage> allSessions(QString projectId) const;

    QCoro::Task<ProjectMembership> members(QString projectId) const;
    QCoro::Task<> addMember(QString projectId, QString role, QString username) const;
    QCoro::Task<> setMemberRole(QString projectId, QString memberId, QString role) const;
    QCoro::Task<> removeMember(QString projectId, QString memberId) const;
    QCoro::Task<> appointManager(QString projectId, QString username) const;

    // "/api/v1/projects" + the segments, each percent-encoded as one segment.
    static QString projectsPath(std::initializer_list<QStringView> segments);
    // {"name", "description", "color"} in this order; throws on a blank name.
    static QByteArray projectBody(
        const std::optional<QString>& color, const QString& description, const QString& name);

private:
    transport::PinnedConnection m_connection;
    std::chrono::milliseconds m_timeout;
};

// Deletes the meetings one after another in the given order (one already gone counts as
// deleted), then the project. Another meeting exception stops the cascade and is reported in the
// outcome; any other failure passes through.
QCoro::Task<CascadeOutcome> deleteProjectWithSessions(std::function<QCoro::Task<>()> deleteProject,
    std::function<QCoro::Task<>(QString meetingId)> deleteMeeting, QStringList meetingIds);
// The same with the two clients: the meetings through `sessions`, then the project `projectId`.
QCoro::Task<CascadeOutcome> deleteProjectWithSessions(
    ProjectsClient projects, meetings::SessionsClient sessions, QString projectId, QStringList meetingIds);

} // namespace mebrix::knowledge
