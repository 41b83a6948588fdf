/*
 * Reads an account record from JSON and answers questions about it. The reader rejects a record
 * without its two required strings and fills the rest leniently. The questions about rights look
 * at the stored rights alone, not at the groups or the active flag.
 */
#include "rights/admin_user.h"

#include "rights/json_fields.h"
#include "rights/right_names.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace mebrix::rights {

std::optional<AdminUser> AdminUser::tryFrom(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(u"id"_s);
    const QJsonValue username = object.value(u"username"_s);
    if (!id.isString() || !username.isString())
        return std::nullopt;
    AdminUser user;
    user.id = id.toString();
    user.username = username.toString();
    user.displayName = json::optionalString(object.value(u"display_name"_s));
    user.avatar = json::optionalString(object.value(u"avatar"_s));
    const QJsonValue active = object.value(u"active"_s);
    // Only a real boolean false deactivates: a missing field, null, 0 or the text "false" leaves
    // the account active.
    user.active = !(active.isBool() && !active.toBool());
    user.groups = json::strings(object.value(u"groups"_s));
    user.rights = json::strings(object.value(u"rights"_s));
    return user;
}

QString AdminUser::shownName() const
{
    const QString trimmed = displayName ? displayName->trimmed() : QString();
    // A missing or blank display name falls back to the username, so "  " with the username "kim"
    // shows "kim".
    return trimmed.isEmpty() ? username : trimmed;
}

bool AdminUser::managesUsers() const
{
    return rights.contains(kManageUsers);
}

bool AdminUser::seesContent() const
{
    return rights.contains(kCreateRecordings) || rights.contains(kReadOversight);
}

} // namespace mebrix::rights
