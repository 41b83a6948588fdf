/*
 * Reads a group from the server's JSON, tolerating missing optional fields, and maps the built-in
 * role names to their display form.
 */
#include "rights/admin_group.h"

#include "rights/json_fields.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace mebrix::rights {

// Only a string id and name are required; a value that isn't an object has neither and gives
// nullopt.
std::optional<AdminGroup> AdminGroup::tryFrom(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(u"id"_s);
    const QJsonValue name = object.value(u"name"_s);
    if (!id.isString() || !name.isString())
        return std::nullopt;
    AdminGroup group;
    group.id = id.toString();
    group.name = name.toString();
    group.rights = json::strings(object.value(u"rights"_s));
    group.protectedRights = json::strings(object.value(u"protected_rights"_s));
    const QJsonValue deletable = object.value(u"deletable"_s);
    // Only an explicit false blocks deletion: a missing field, null or the string "false" leaves
    // the group deletable.
    group.deletable = !(deletable.isBool() && !deletable.toBool());
    return group;
}

// The match ignores surrounding spaces but not case: " admin " becomes "Admin", while other names
// come back untrimmed.
QString roleDisplayName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed == u"admin"_s)
        return u"Admin"_s;
    if (trimmed == u"user"_s)
        return u"User"_s;
    return name;
}

} // namespace mebrix::rights
