/*
 * Reads one pickable person from JSON; a missing display name or avatar stays none and does not
 * reject the record.
 */
#include "rights/selectable_user.h"

#include "rights/json_fields.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace mebrix::rights {

std::optional<SelectableUser> SelectableUser::tryFrom(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue username = object.value(u"username"_s);
    if (!username.isString() || !object.value(u"id"_s).isString())
        return std::nullopt;
    // The struct is filled by position, so this order must follow the order of its fields.
    return SelectableUser { username.toString(), json::optionalString(object.value(u"display_name"_s)),
        json::optionalString(object.value(u"avatar"_s)) };
}

} // namespace mebrix::rights
