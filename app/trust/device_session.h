#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::trust {

// The sign-in held for a device. The token is a credential: it lives only in the secure storage
// and is never logged.
//
// JSON: {"v":1,"identity":"box","token":"…","username":"anna","expiresAt":null}
struct DeviceSession {
    QString identity;
    QString token;
    QString username;
    // None: no known expiry.
    std::optional<QDateTime> expiresAt;

    // No expiry, or the expiry lies after `now` (no margin).
    bool isValid(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    bool isExpired(const QDateTime& now = QDateTime::currentDateTimeUtc()) const { return !isValid(now); }

    QString toJson() const;
    // None unless: a JSON object; "identity" and "token" non-empty. "username" falls back to
    // "unbekannt", "expiresAt" to none when it is missing or no date-time.
    static std::optional<DeviceSession> tryFrom(const QJsonValue& value);
    static std::optional<DeviceSession> tryDecode(const QString& text);

    bool operator==(const DeviceSession&) const = default;
};

} // namespace mebrix::trust
