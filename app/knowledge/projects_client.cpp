/*
 * Sends the project requests to the device and turns the answers into projects, meeting pages and
 * memberships. Each single-request operation builds a complete DeviceRequest from the client's
 * connection and timeout and passes it by value to a file-local coroutine; all of these end in
 * send, which applies the Projects guard rule. Operations without a result go through sendOnly,
 * the others through a fetch function that parses the answer. deleteProjectWithSessions works on
 * top of this and collects meeting exceptions in a CascadeOutcome instead of throwing them.
 */
#include "knowledge/projects_client.h"

#include "meetings/meeting_exception.h"
#include "rights/rights_guard.h"
#include "transport/authorized_request.h"
#include "transport/ordered_json_writer.h"
#include "transport/path_segment.h"

using namespace Qt::StringLiterals;

namespace mebrix::knowledge {

using meetings::MeetingException;
using meetings::MeetingPage;
using rights::GuardRule;
using transport::DeviceRequest;

namespace {

QCoro::Task<QJsonValue> send(QByteArray method, DeviceRequest request)
{
    auto task = rights::guardedRequest(GuardRule::Projects, std::move(method), std::move(request));
    co_return co_await std::move(task);
}

QCoro::Task<> sendOnly(QByteArray method, DeviceRequest request)
{
    // The answer is dropped, but a failed request still throws through the co_await.
    auto task = send(std::move(method), std::move(request));
    co_await std::move(task);
}

QCoro::Task<Project> fetchProject(QByteArray method, DeviceRequest request)
{
    auto task = send(std::move(method), std::move(request));
    const QJsonValue answer = co_await std::move(task);
    std::optional<Project> project = Project::tryFrom(answer);
    // An unusable answer becomes a meeting exception too, so callers can handle it like a failed
    // request.
    if (!project)
        throw MeetingException(u"Die Antwort war kein Projekt."_s);
    co_return std::move(*project);
}

QCoro::Task<ProjectPage> fetchPage(DeviceRequest request)
{
    auto task = send("GET", std::move(request));
    const QJsonValue answer = co_await std::move(task);
    co_return ProjectPage::parse(answer);
}

QCoro::Task<MeetingPage> fetchMeetings(DeviceRequest request)
{
    auto task = send("GET", std::move(request));
    const QJsonValue answer = co_await std::move(task);
    co_return meetings::parseMeetingPage(answer);
}

QCoro::Task<ProjectMembership> fetchMembers(DeviceRequest request)
{
    auto task = send("GET", std::move(request));
    const QJsonValue answer = co_await std::move(task);
    co_return ProjectMembership::parse(answer);
}

// The first `length` characters, never half of a surrogate pair.
QString cutTo(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    // Lengths count UTF-16 units. With length 200, a high surrogate at index 199 has its other
    // half at index 200, so the cut moves to 199 units.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QByteArray oneKeyBody(QStringView key, const QString& value)
{
    return transport::JsonObjectWriter().add(key, QJsonValue(value)).toJson();
}

} // namespace

ProjectsClient::ProjectsClient(transport::PinnedConnection connection, std::chrono::milliseconds timeout)
    : m_connection(std::move(connection))
    , m_timeout(timeout)
{
}

QString ProjectsClient::projectsPath(std::initializer_list<QStringView> segments)
{
    QString path = u"/api/v1/projects"_s;
    // Encoding each segment separately keeps a slash inside an id from adding a path level. With
    // no segments the collection path itself remains.
    for (QStringView segment : segments)
        path += u'/' + QString::fromLatin1(transport::pathSegment(segment));
    return path;
}

QByteArray ProjectsClient::projectBody(
    const std::optional<QString>& color, const QString& description, const QString& name)
{
    // Trimmed before the check and the cut, so surrounding blanks neither pass as a name nor use
    // up the 200 characters.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw MeetingException(u"Ein Projektname darf nicht leer sein."_s);
    return transport::JsonObjectWriter()
        .add(u"name", QJsonValue(cutTo(trimmed, kMaxNameLength)))
        .add(u"description", QJsonValue(description.trimmed()))
        .add(u"color", color ? QJsonValue(*color) : QJsonValue(QJsonValue::Null))
        .toJson();
}

QCoro::Task<ProjectPage> ProjectsClient::list() const
{
    // Not a coroutine: the request is complete before the task is created, so the task needs
    // nothing from this client.
    return fetchPage(DeviceRequest::to(m_connection, projectsPath({}), m_timeout));
}

QCoro::Task<Project> ProjectsClient::get(QString projectId) const
{
    return fetchProject("GET", DeviceRequest::to(m_connection, projectsPath({ projectId }), m_timeout));
}

// Coroutines, so that a blank name fails when awaited like every other failure; nothing of the
// client is used after the first suspension.
QCoro::Task<Project> ProjectsClient::create(
    std::optional<QString> color, QString description, QString name) const
{
    DeviceRequest request = DeviceRequest::to(m_connection, projectsPath({}), m_timeout);
    request.payload = projectBody(color, description, name);
    auto task = fetchProject("POST", std::move(request));
    co_return co_await std::move(task);
}

QCoro::Task<Project> ProjectsClient::update(
    QString projectId, std::optional<QString> color, QString description, QString name) const
{
    DeviceRequest request = DeviceRequest::to(m_connection, projectsPath({ projectId }), m_timeout);
    // An update carries all three keys. A caller that changes just the name must pass the current
    // description and colour too, or an empty text and null are sent.
    request.payload = projectBody(color, description, name);
    auto task = fetchProject("PATCH", std::move(request));
    co_return co_await std::move(task);
}

QCoro::Task<> ProjectsClient::deleteProject(QString projectId) const
{
    return sendOnly("DELETE", DeviceRequest::to(m_connection, projectsPath({ projectId }), m_timeout));
}

QCoro::Task<MeetingPage> ProjectsClient::sessions(QString projectId, qint64 offset) const
{
    // The query is appended after the path is built, so its "?" and "&" stay unencoded.
    const QString path = projectsPath({ projectId, u"sessions" }) + u"?limit="_s + QString::number(kPageSize)
        + u"&offset="_s + QString::number(offset);
    return fetchMeetings(DeviceRequest::to(m_connection, path, m_timeout));
}

QCoro::Task<MeetingPage> ProjectsClient::allSessions(QString projectId) const
{
    // Copied before the first suspension: the client may be gone by the next page.
    const ProjectsClient client = *this;
    MeetingPage all;
    qint64 offset = 0;
    // At most 20 pages of 200 are requested, 4000 meetings when all are full. If that limit ends
    // the loop, the returned total can exceed the number of meetings in the list.
    for (int page = 0; page < kMaxPages; ++page) {
        auto task = client.sessions(projectId, offset);
        MeetingPage next = co_await std::move(task);
        all.total = next.total;
        // An empty page ends the loop even below the reported total; otherwise the same offset
        // would be requested again.
        if (next.meetings.isEmpty())
            break;
        // Advances by what arrived, not by the page size, and has to read the size before the list
        // is moved from. With 450 meetings in full pages the offsets are 0, 200 and 400, and the
        // third page ends the loop.
        offset += next.meetings.size();
        all.meetings.append(std::move(next.meetings));
        if (all.meetings.size() >= all.total)
            break;
    }
    co_return all;
}

QCoro::Task<ProjectMembership> ProjectsClient::members(QString projectId) const
{
    return fetchMembers(DeviceRequest::to(m_connection, projectsPath({ projectId, u"members" }), m_timeout));
}

QCoro::Task<> ProjectsClient::addMember(QString projectId, QString role, QString username) const
{
    DeviceRequest request
        = DeviceRequest::to(m_connection, projectsPath({ projectId, u"members" }), m_timeout);
    request.payload = transport::JsonObjectWriter()
                          .add(u"username", QJsonValue(username))
                          .add(u"role", QJsonValue(role))
                          .toJson();
    return sendOnly("POST", std::move(request));
}

QCoro::Task<> ProjectsClient::setMemberRole(QString projectId, QString memberId, QString role) const
{
    DeviceRequest request
        = DeviceRequest::to(m_connection, projectsPath({ projectId, u"members", memberId }), m_timeout);
    request.payload = oneKeyBody(u"role", role);
    return sendOnly("PATCH", std::move(request));
}

QCoro::Task<> ProjectsClient::removeMember(QString projectId, QString memberId) const
{
    return sendOnly("DELETE",
        DeviceRequest::to(m_connection, projectsPath({ projectId, u"members", memberId }), m_timeout));
}

QCoro::Task<> ProjectsClient::appointManager(QString projectId, QString username) const
{
    DeviceRequest request
        = DeviceRequest::to(m_connection, projectsPath({ projectId, u"manager" }), m_timeout);
    request.payload = oneKeyBody(u"username", username);
    return sendOnly("POST", std::move(request));
}

QCoro::Task<CascadeOutcome> deleteProjectWithSessions(std::function<QCoro::Task<>()> deleteProject,
    std::function<QCoro::Task<>(QString meetingId)> deleteMeeting, QStringList meetingIds)
{
    CascadeOutcome outcome;
    outcome.meetingsTotal = int(meetingIds.size());
    for (const QString& id : std::as_const(meetingIds)) {
        // Handlers are tried in order, so the not-found case has to stay ahead of the general one.
        try {
            auto task = deleteMeeting(id);
            co_await std::move(task);
        } catch (const meetings::MeetingNotFoundException&) {
            // Already gone: that is what we wanted.
        } catch (const MeetingException&) {
            outcome.failure = std::current_exception();
        }
        // The project is left alone once a meeting fails. With three ids where the second is
        // already gone and the third fails, the outcome is 2 of 3 deleted and projectDeleted
        // false.
        if (outcome.failure)
            co_return outcome;
        ++outcome.meetingsDeleted;
    }
    try {
        auto task = deleteProject();
        co_await std::move(task);
        outcome.projectDeleted = true;
    } catch (const MeetingException&) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

QCoro::Task<CascadeOutcome> deleteProjectWithSessions(
    ProjectsClient projects, meetings::SessionsClient sessions, QString projectId, QStringList meetingIds)
{
    // The lambdas hold copies of the clients and the id, and the cascade coroutine owns the
    // lambdas through its by-value parameters, so they do not refer to variables of this function.
    auto task = deleteProjectWithSessions([projects, projectId] { return projects.deleteProject(projectId); },
        [sessions](QString meetingId) { return sessions.deleteMeeting(meetingId); }, std::move(meetingIds));
    co_return co_await std::move(task);
}

} // namespace mebrix::knowledge
