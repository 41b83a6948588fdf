/*
 * Turns each administration call into one HTTP request and its JSON answer into a typed result.
 * The methods build a DeviceRequest from adminPath(), the timeout and, where needed, a small JSON
 * body, then hand it to a file-local coroutine. Those coroutines all end in send(), which applies
 * the administration guard, and differ only in how they read the answer. They take their arguments
 * by value and never see the client, so a running request doesn't depend on the AdminClient that
 * began it.
 */
#include "rights/admin_client.h"

#include "meetings/meeting_exception.h"
#include "meetings/parse_list.h"
#include "rights/rights_guard.h"
#include "transport/authorized_request.h"
#include "transport/ordered_json_writer.h"
#include "transport/path_segment.h"

using namespace Qt::StringLiterals;

namespace mebrix::rights {

using meetings::MeetingException;
using transport::DeviceRequest;

namespace {

// The single way out to the network here: a call that bypassed it would miss the guard's
// Administration rule. Method and request are taken by value so that they live in the coroutine
// frame while the request is under way.
QCoro::Task<QJsonValue> send(QByteArray method, DeviceRequest request)
{
    auto task = guardedRequest(GuardRule::Administration, std::move(method), std::move(request));
    co_return co_await std::move(task);
}

// For calls whose answer carries nothing of interest: the JSON is dropped, while a failure still
// reaches the caller as an exception from the await.
QCoro::Task<> sendOnly(QByteArray method, DeviceRequest request)
{
    auto task = send(std::move(method), std::move(request));
    co_await std::move(task);
}

// `key` names the list within the answer and `convert` is the element type's tryFrom. Both are
// held by the coroutine, as they are needed only after the answer has arrived.
template <typename T, typename Convert>
QCoro::Task<QList<T>> fetchList(DeviceRequest request, QString key, Convert convert)
{
    auto task = send("GET", std::move(request));
    const QJsonValue answer = co_await std::move(task);
    co_return meetings::parseList<T>(answer, key, convert);
}

// The answer supplies only the password; the username is the caller's, passed through to the
// result. An answer that isn't a JSON object reads as an empty one and so fails the same check as
// a missing, non-string or empty password. By then the server has already accepted the POST, which
// is why the message points to resetting the password rather than to trying again.
QCoro::Task<StartPassword> fetchStartPassword(DeviceRequest request, QString username)
{
    auto task = send("POST", std::move(request));
    const QJsonValue answer = co_await std::move(task);
    const QJsonValue password = answer.toObject().value(u"start_password"_s);
    if (!password.isString() || password.toString().isEmpty())
        throw MeetingException(u"Der Server hat kein Startpasswort mitgeschickt."_s,
            u"Setzen Sie das Passwort in der Nutzerliste zurueck."_s);
    co_return StartPassword { std::move(username), password.toString() };
}

QCoro::Task<AdminGroups> fetchGroups(DeviceRequest request)
{
    auto task = send("GET", std::move(request));
    const QJsonValue answer = co_await std::move(task);
    co_return AdminGroups::parse(answer);
}

QCoro::Task<AuditPage> fetchAudit(DeviceRequest request)
{
    auto task = send("GET", std::move(request));
    const QJsonValue answer = co_await std::move(task);
    co_return AuditPage::parse(answer);
}

// The choice travels along with the request because the answer is parsed against what was asked
// for.
QCoro::Task<FactoryResetResult> sendFactoryReset(DeviceRequest request, bool deleteAccounts)
{
    auto task = send("POST", std::move(request));
    const QJsonValue answer = co_await std::move(task);
    co_return parseFactoryReset(answer, deleteAccounts);
}

QByteArray oneKeyBody(QStringView key, const QString& value)
{
    return transport::JsonObjectWriter().add(key, QJsonValue(value)).toJson();
}

} // namespace

AdminClient::AdminClient(transport::PinnedConnection connection, std::chrono::milliseconds timeout)
    : m_connection(std::move(connection))
    , m_timeout(timeout)
{
}

// With the segments "users", "7" and "groups" this gives "/api/v1/admin/users/7/groups". The
// separators are added here and each segment is encoded separately, so a slash inside a group name
// can't split it in two. A query string must be appended afterwards, as audit() does, or its "?"
// and "&" would be encoded too.
QString AdminClient::adminPath(std::initializer_list<QStringView> segments)
{
    QString path = u"/api/v1/admin"_s;
    for (QStringView segment : segments)
        path += u'/' + QString::fromLatin1(transport::pathSegment(segment));
    return path;
}

QCoro::Task<QList<AdminUser>> AdminClient::users() const
{
    return fetchList<AdminUser>(
        DeviceRequest::to(m_connection, adminPath({ u"users" }), m_timeout), u"users"_s, &AdminUser::tryFrom);
}

// A coroutine, so that a blank name fails when awaited like every other failure. Nothing of
// the client is used after the first suspension.
QCoro::Task<StartPassword> AdminClient::createUser(QString username) const
{
    const QString name = username.trimmed();
    if (name.isEmpty())
        throw MeetingException(u"Ein Benutzername darf nicht leer sein."_s);
    DeviceRequest request = DeviceRequest::to(m_connection, adminPath({ u"users" }), m_timeout);
    request.payload = oneKeyBody(u"username", name);
    // The trimmed name is used for both the request and the result, so what is shown beside the
    // password matches what was sent.
    auto task = fetchStartPassword(std::move(request), name);
    co_return co_await std::move(task);
}

// `username` isn't sent; it only labels the returned password. The account is identified by
// `userId` alone.
QCoro::Task<StartPassword> AdminClient::resetPassword(QString userId, QString username) const
{
    return fetchStartPassword(
        DeviceRequest::to(m_connection, adminPath({ u"users", userId, u"reset-password" }), m_timeout),
        std::move(username));
}

// The new state is chosen by the last path segment, "activate" or "deactivate"; there is no body.
QCoro::Task<> AdminClient::setActive(QString userId, bool active) const
{
    const QStringView step = active ? u"activate" : u"deactivate";
    return sendOnly(
        "POST", DeviceRequest::to(m_connection, adminPath({ u"users", userId, step }), m_timeout));
}

// Membership is addressed by the group's name, unlike deleteGroup() and the rights calls, which
// take its id. Adding sends the name in the body, removing puts it in the path.
QCoro::Task<> AdminClient::addToGroup(QString userId, QString groupName) const
{
    DeviceRequest request
        = DeviceRequest::to(m_connection, adminPath({ u"users", userId, u"groups" }), m_timeout);
    request.payload = oneKeyBody(u"group_name", groupName);
    return sendOnly("POST", std::move(request));
}

QCoro::Task<> AdminClient::removeFromGroup(QString userId, QString groupName) const
{
    return sendOnly("DELETE",
        DeviceRequest::to(m_connection, adminPath({ u"users", userId, u"groups", groupName }), m_timeout));
}

QCoro::Task<AdminGroups> AdminClient::groups() const
{
    return fetchGroups(DeviceRequest::to(m_connection, adminPath({ u"groups" }), m_timeout));
}

// A coroutine like createUser(), so the exception for a blank name is raised at the await and not
// at the call.
QCoro::Task<> AdminClient::createGroup(QString name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw MeetingException(u"Ein Gruppenname darf nicht leer sein."_s);
    DeviceRequest request = DeviceRequest::to(m_connection, adminPath({ u"groups" }), m_timeout);
    request.payload = oneKeyBody(u"name", trimmed);
    auto task = sendOnly("POST", std::move(request));
    co_await std::move(task);
}

QCoro::Task<> AdminClient::deleteGroup(QString groupId) const
{
    return sendOnly("DELETE", DeviceRequest::to(m_connection, adminPath({ u"groups", groupId }), m_timeout));
}

// The right goes in the body here, but is the last path segment in revokeRight().
QCoro::Task<> AdminClient::grantRight(QString groupId, QString right) const
{
    DeviceRequest request
        = DeviceRequest::to(m_connection, adminPath({ u"groups", groupId, u"rights" }), m_timeout);
    request.payload = oneKeyBody(u"right", right);
    return sendOnly("POST", std::move(request));
}

QCoro::Task<> AdminClient::revokeRight(QString groupId, QString right) const
{
    return sendOnly("DELETE",
        DeviceRequest::to(m_connection, adminPath({ u"groups", groupId, u"rights", right }), m_timeout));
}

QCoro::Task<QList<AdminProject>> AdminClient::projects() const
{
    return fetchList<AdminProject>(DeviceRequest::to(m_connection, adminPath({ u"projects" }), m_timeout),
        u"projects"_s, &AdminProject::tryFrom);
}

// The list's key is "holders", not the path's "oversight".
QCoro::Task<QList<OversightHolder>> AdminClient::oversight() const
{
    return fetchList<OversightHolder>(DeviceRequest::to(m_connection, adminPath({ u"oversight" }), m_timeout),
        u"holders"_s, &OversightHolder::tryFrom);
}

// An offset of 200 asks for "?limit=100&offset=200", so a caller pages on in steps of 100.
QCoro::Task<AuditPage> AdminClient::audit(int offset) const
{
    const QString path = adminPath({ u"audit" }) + u"?limit=100&offset="_s + QString::number(offset);
    return fetchAudit(DeviceRequest::to(m_connection, path, m_timeout));
}

// Uses its own five-minute limit in place of m_timeout, which the other calls share.
QCoro::Task<FactoryResetResult> AdminClient::factoryReset(FactoryResetChoice choice) const
{
    DeviceRequest request
        = DeviceRequest::to(m_connection, adminPath({ u"factory-reset" }), kFactoryResetTimeout);
    request.payload = transport::JsonObjectWriter()
                          .add(u"confirm", QJsonValue(kFactoryResetConfirmation.toString()))
                          .add(u"delete_accounts", QJsonValue(choice.deleteAccounts))
                          .toJson();
    return sendFactoryReset(std::move(request), choice.deleteAccounts);
}

} // namespace mebrix::rights
