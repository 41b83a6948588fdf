#pragma once

#include "pairing/auth_identity.h"
#include "pairing/device_token.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <chrono>

namespace mebrix::pairing {

struct LoginRequest {
    QString host;
    QString password;
    QString pinnedFingerprint;
    int port = 0;
    std::optional<QString> sniHost;
    std::chrono::milliseconds timeout { 10000 };
    QString username;
};

// POST /api/v1/auth/login without bearer; body {"username", "password", "client": "device"} in
// this order. Throws the AuthException family; never retries (attempts count towards lock-out).
QCoro::Task<DeviceToken> loginDevice(LoginRequest request);
// Reads a sign-in answer (exposed for tests).
DeviceToken deviceTokenFrom(const QJsonValue& answer);
// The login body with its fixed key order.
QByteArray loginBody(const QString& username, const QString& password);

struct HealthProbe {
    QString host;
    QString pinnedFingerprint;
    int port = 0;
    std::optional<QString> sniHost;
    std::chrono::milliseconds timeout { 5000 };
};

// GET /api/v1/health: true exactly when the answer is an object whose "status" and "version" are
// not null. Never throws.
QCoro::Task<bool> answersAsMebrix(HealthProbe probe);
bool looksLikeMebrixHealth(const QJsonValue& answer);

// GET /api/v1/auth/me with the connection's token: who it belongs to. An answer that is not an
// identity throws AuthServerException "Antwort von /me unverstaendlich.".
QCoro::Task<AuthIdentity> fetchAuthIdentity(transport::PinnedConnection connection,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

} // namespace mebrix::pairing
