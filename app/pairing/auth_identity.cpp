/*
 * Reads an identity from a JSON object and demands only the user name. A missing or malformed list
 * becomes empty instead of failing the whole, so callers cannot tell it from a list sent empty.
 */
#include "pairing/auth_identity.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

namespace {

QStringList textsOf(const QJsonValue& value)
{
    QStringList out;
    if (!value.isArray())
        return out;
    for (const QJsonValue& element : value.toArray()) {
        // Order and duplicates stay: ["a", 1, "a"] gives "a", "a".
        if (element.isString())
            out.append(element.toString());
    }
    return out;
}

} // namespace

std::optional<AuthIdentity> AuthIdentity::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue username = object.value(u"username"_s);
    if (!username.isString() || username.toString().isEmpty())
        return std::nullopt;
    return AuthIdentity { username.toString(), textsOf(object.value(u"groups"_s)),
        textsOf(object.value(u"rights"_s)) };
}

} // namespace mebrix::pairing
