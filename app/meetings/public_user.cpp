#include "meetings/public_user.h"

#include <QJsonObject>

namespace mebrix::meetings {

using namespace Qt::StringLiterals;

std::optional<PublicUser> PublicUser::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    if (!object.value("id"_L1).isString())
        return std::nullopt;
    const QJsonValue displayName = object.value("display_name"_L1);
    // A null display name falls back to the user name; an empty one is a broken record.
    const QJsonValue name
        = displayName.isUndefined() || displayName.isNull() ? object.value("username"_L1) : displayName;
    if (!name.isString() || name.toString().isEmpty())
        return std::nullopt;
    PublicUser user;
    user.name = name.toString();
    const QJsonValue avatar = object.value("avatar"_L1);
    if (avatar.isString() && !avatar.toString().isEmpty())
        user.avatar = avatar.toString();
    return user;
}

} // namespace mebrix::meetings
