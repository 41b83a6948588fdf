/*
 * Sends the signed-in account's requests and turns the answers into records. Each request method
 * passes the connection and timeout on, either in a request for a file-local coroutine or, for the
 * password, to the pairing function. The coroutines send through guardedRequest, whose rule picks
 * the exceptions a caller sees, and then parse what comes back.
 */
#include "rights/rights_client.h"

#include "meetings/meeting_exception.h"
#include "meetings/parse_list.h"
#include "rights/rights_guard.h"
#include "transport/authorized_request.h"
#include "transport/ordered_json_writer.h"

using namespace Qt::StringLiterals;

namespace mebrix::rights {

using transport::DeviceRequest;

namespace {

// A failed request still throws; it is an unreadable answer that ends in the empty record.
QCoro::Task<UserRights> fetchMe(DeviceRequest request)
{
    auto task = guardedRequest(GuardRule::Me, "GET", std::move(request));
    const QJsonValue answer = co_await std::move(task);
    co_return UserRights::fromMe(answer);
}

QCoro::Task<Profile> sendProfile(DeviceRequest request)
{
    auto task = guardedRequest(GuardRule::UpdateMe, "PATCH", std::move(request));
    const QJsonValue answer = co_await std::move(task);
    std::optional<Profile> profile = Profile::tryFrom(answer);
    // Unlike in the rights query, an unreadable answer is an error here. The request itself did
    // not fail, so the change may already be in effect on the device when this throws.
    if (!profile)
        throw meetings::MeetingException(u"Antwort ohne verwertbares Profil."_s);
    co_return std::move(*profile);
}

QCoro::Task<QList<SelectableUser>> fetchSelectable(DeviceRequest request)
{
    auto task = guardedRequest(GuardRule::SelectableUsers, "GET", std::move(request));
    const QJsonValue answer = co_await std::move(task);
    co_return meetings::parseList<SelectableUser>(answer, u"users", &SelectableUser::tryFrom);
}

} // namespace

RightsClient::RightsClient(transport::PinnedConnection connection, std::chrono::milliseconds timeout)
    : m_connection(std::move(connection))
    , m_timeout(timeout)
{
}

QCoro::Task<UserRights> RightsClient::me() const
{
    // The coroutine takes the request by value, so its own frame, not this client, holds it while
    // suspended.
    return fetchMe(DeviceRequest::to(m_connection, u"/api/v1/auth/me"_s, m_timeout));
}

QByteArray RightsClient::profileUpdateBody(const ProfileUpdate& update)
{
    transport::JsonObjectWriter body;
    // A set optional is added even when its text is empty, so "" is not the same as leaving the
    // key out.
    if (update.displayName)
        body.add(u"display_name", QJsonValue(*update.displayName));
    if (update.avatar)
        body.add(u"avatar", QJsonValue(*update.avatar));
    if (update.preferences)
        body.add(u"preferences", QJsonValue(*update.preferences));
    return body.toJson();
}

QCoro::Task<Profile> RightsClient::updateMe(ProfileUpdate update) const
{
    DeviceRequest request = DeviceRequest::to(m_connection, u"/api/v1/me"_s, m_timeout);
    request.payload = profileUpdateBody(update);
    return sendProfile(std::move(request));
}

QCoro::Task<pairing::PasswordChangeResult> RightsClient::changePassword(
    QString currentPassword, QString newPassword) const
{
    return pairing::changePassword(
        m_connection, std::move(currentPassword), std::move(newPassword), m_timeout);
}

QCoro::Task<QList<SelectableUser>> RightsClient::selectableUsers() const
{
    return fetchSelectable(DeviceRequest::to(m_connection, u"/api/v1/users/selectable"_s, m_timeout));
}

} // namespace mebrix::rights
