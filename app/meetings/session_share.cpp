/*
 * Reads one user entry of a meeting's share list.
 */
#include "meetings/session_share.h"

#include <QJsonObject>

namespace mebrix::meetings {

using namespace Qt::StringLiterals;

std::optional<SessionShare> SessionShare::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue userId = object.value("user_id"_L1);
    const QJsonValue userName = object.value("username"_L1);
    // Only the types are checked, so empty strings are accepted; a rejected entry is dropped from
    // the list by parseList.
    if (!userId.isString() || !userName.isString())
        return std::nullopt;
    return SessionShare { userId.toString(), userName.toString() };
}

} // namespace mebrix::meetings
