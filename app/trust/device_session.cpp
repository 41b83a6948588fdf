/*
 * Turns a device sign-in into its stored JSON text and back, and judges whether it has expired.
 * Decoding runs from the text through detail::parseJson to tryFrom, which yields a session when
 * both mandatory strings are there.
 */
#include "trust/device_session.h"

#include "trust/record_fields.h"
#include "trust/storage_keys.h"
#include "trust/timestamp.h"
#include "json/ordered_json_writer.h"

namespace mebrix::trust {

using namespace Qt::StringLiterals;

bool DeviceSession::isValid(const QDateTime& now) const
{
    // The comparison is strict, so an expiry equal to `now` already counts as expired.
    return !expiresAt || *expiresAt > now;
}

QString DeviceSession::toJson() const
{
    // A session without expiry still gets its key, written as null; tryFrom reads that null back
    // as none because it is not a string.
    return json::OrderedJsonWriter()
        .add(u"v", recordFormatVersion)
        .add(u"identity", identity)
        .add(u"token", token)
        .add(u"username", username)
        .add(u"expiresAt", expiresAt ? std::optional(formatTimestamp(*expiresAt)) : std::nullopt)
        .text();
}

std::optional<DeviceSession> DeviceSession::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();

    const std::optional<QString> token = detail::nonEmptyString(object, "token"_L1);
    const std::optional<QString> identity = detail::nonEmptyString(object, "identity"_L1);
    if (!token || !identity)
        return std::nullopt;

    std::optional<QDateTime> expiresAt;
    const QJsonValue expiresValue = object.value("expiresAt"_L1);
    if (expiresValue.isString())
        expiresAt = parseTimestamp(expiresValue.toString());

    return DeviceSession {
        .identity = *identity,
        .token = *token,
        .username = detail::nonEmptyString(object, "username"_L1).value_or(u"unbekannt"_s),
        .expiresAt = expiresAt,
    };
}

std::optional<DeviceSession> DeviceSession::tryDecode(const QString& text)
{
    return tryFrom(detail::parseJson(text));
}

} // namespace mebrix::trust
