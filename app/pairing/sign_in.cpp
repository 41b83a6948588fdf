/*
 * Signs in to a device, probes its health endpoint and asks who a token belongs to, each through
 * one pinned request whose JSON answer is then checked. Login and identity report an unusable
 * answer by throwing, while the health probe turns failures into false. No state is kept between
 * calls.
 */
#include "pairing/sign_in.h"

#include "transport/auth_exception.h"
#include "transport/authorized_request.h"
#include "transport/ordered_json_writer.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

using namespace mebrix::transport;

QByteArray loginBody(const QString& username, const QString& password)
{
    return JsonObjectWriter()
        .add(u"username", username)
        .add(u"password", password)
        .add(u"client", u"device")
        .toJson();
}

// Only the token is essential: without a non-empty one this throws. An unreadable expiry or user
// leaves its field unset and the sign-in still succeeds.
DeviceToken deviceTokenFrom(const QJsonValue& answer)
{
    if (!answer.isObject())
        throw AuthServerException(200, u"Antwort ohne verwertbaren Inhalt."_s);
    const QJsonObject object = answer.toObject();
    const QJsonValue token = object.value(u"token"_s);
    if (!token.isString() || token.toString().isEmpty())
        throw AuthServerException(200, u"Antwort ohne Token."_s);
    DeviceToken out;
    out.token = token.toString();
    const QJsonValue expires = object.value(u"expires_at"_s);
    if (expires.isString()) {
        // "2030-01-01T12:00:00+02:00" is stored as 10:00 UTC. A text without an offset is taken as
        // local time before the conversion.
        const QDateTime parsed = QDateTime::fromString(expires.toString(), Qt::ISODateWithMs);
        if (parsed.isValid())
            out.expiresAt = parsed.toUTC();
    }
    if (const auto identity = AuthIdentity::tryFrom(object.value(u"user"_s)))
        out.username = identity->username;
    return out;
}

// The request is taken by value so that it lives in the coroutine's frame, whatever the caller
// does with its own copy while this is suspended.
QCoro::Task<DeviceToken> loginDevice(LoginRequest request)
{
    DeviceRequest device;
    device.host = request.host;
    device.path = u"/api/v1/auth/login"_s;
    device.pinnedFingerprint = request.pinnedFingerprint;
    device.port = request.port;
    device.sniHost = request.sniHost;
    device.timeout = request.timeout;
    device.payload = loginBody(request.username, request.password);
    const QJsonValue answer = co_await authorizedPost(std::move(device));
    co_return deviceTokenFrom(answer);
}

bool looksLikeMebrixHealth(const QJsonValue& answer)
{
    if (!answer.isObject())
        return false;
    const QJsonObject object = answer.toObject();
    const QJsonValue status = object.value(u"status"_s);
    const QJsonValue version = object.value(u"version"_s);
    // An absent key reads as undefined, not null, so both are tested. The values themselves don't
    // matter: even an empty string passes.
    return !status.isNull() && !status.isUndefined() && !version.isNull() && !version.isUndefined();
}

QCoro::Task<bool> answersAsMebrix(HealthProbe probe)
{
    DeviceRequest device;
    device.host = probe.host;
    device.path = u"/api/v1/health"_s;
    device.pinnedFingerprint = probe.pinnedFingerprint;
    device.port = probe.port;
    device.sniHost = probe.sniHost;
    device.timeout = probe.timeout;
    // The co_await has to stand inside the try, since a failed request throws when it resumes. The
    // caller can't tell an unreachable host from one that gave a different answer.
    try {
        const QJsonValue answer = co_await authorizedGet(std::move(device));
        co_return looksLikeMebrixHealth(answer);
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<AuthIdentity> fetchAuthIdentity(PinnedConnection connection, std::chrono::milliseconds timeout)
{
    const QJsonValue answer
        = co_await authorizedGet(DeviceRequest::to(connection, u"/api/v1/auth/me"_s, timeout));
    if (auto identity = AuthIdentity::tryFrom(answer))
        co_return *identity;
    throw AuthServerException(200, u"Antwort von /me unverstaendlich."_s);
}

} // namespace mebrix::pairing
