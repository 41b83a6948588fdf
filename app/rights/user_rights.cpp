/*
 * Builds the signed-in account's record from the identity answer, tells what the account may do,
 * and merges a later profile update into it. Rights are kept as plain names, and account types
 * come from the answer or, when it has no such key, from the rights. The permission questions each
 * test one right name. The merge returns a changed copy and leaves the original as it was.
 */
#include "rights/user_rights.h"

#include "rights/json_fields.h"
#include "rights/right_names.h"

using namespace Qt::StringLiterals;

namespace mebrix::rights {

UserRights UserRights::fromMe(const QJsonValue& answer)
{
    if (!answer.isObject())
        return {};
    const QJsonObject object = answer.toObject();
    auto username = json::nonEmptyString(object.value(u"username"_s));
    if (!username)
        return {};
    UserRights out;
    out.username = std::move(*username);
    out.passwordMinLength = json::truncatedInt(object.value(u"password_min_length"_s));
    out.id = json::optionalString(object.value(u"id"_s));
    out.displayName = json::optionalString(object.value(u"display_name"_s));
    out.avatar = json::optionalString(object.value(u"avatar"_s));
    out.avatarChoices = json::strings(object.value(u"avatar_choices"_s));
    out.preferenceCatalog = settings::PreferenceCatalog::tryFrom(object.value(u"preference_catalog"_s));
    out.preferences = preferencesFrom(object.value(u"preferences"_s));
    out.groups = json::strings(object.value(u"groups"_s));
    out.rights = json::strings(object.value(u"rights"_s));
    // The presence of the key decides, not its content: an empty or malformed account_types gives
    // an empty list and is not derived from the rights.
    out.accountTypes = object.contains(u"account_types"_s) ? json::strings(object.value(u"account_types"_s))
                                                           : accountTypesOf(out.rights);
    return out;
}

QStringList UserRights::accountTypesOf(const QStringList& rights)
{
    QStringList types;
    for (const RightKind& known : kKnownRights) {
        // Walking the table instead of the rights fixes the order: oversight.read and users.manage
        // give administrator, then aufsicht. projects.create alone gives nothing, as it is not a
        // core right.
        if (known.core && rights.contains(known.right) && !types.contains(known.kind))
            types.append(known.kind);
    }
    return types;
}

bool UserRights::mayManageUsers() const
{
    return may(kManageUsers);
}

bool UserRights::mayRecord() const
{
    return may(kCreateRecordings);
}

bool UserRights::mayCreateProjects() const
{
    return may(kCreateProjects);
}

bool UserRights::hasOversight() const
{
    return may(kReadOversight);
}

QString UserRights::shownName() const
{
    const QString trimmed = displayName ? displayName->trimmed() : QString();
    return trimmed.isEmpty() ? username : trimmed;
}

UserRights UserRights::withProfile(const Profile& profile) const
{
    UserRights out = *this;
    if (profile.id)
        out.id = profile.id;
    // Name and avatar are taken even when none, so a cleared value disappears here too. The id,
    // choices, preferences and catalog are replaced just when the profile has them; rights, groups
    // and account types stay as they were.
    out.displayName = profile.displayName;
    out.avatar = profile.avatar;
    if (!profile.avatarChoices.isEmpty())
        out.avatarChoices = profile.avatarChoices;
    if (profile.preferences)
        out.preferences = profile.preferences;
    if (profile.preferenceCatalog)
        out.preferenceCatalog = profile.preferenceCatalog;
    return out;
}

} // namespace mebrix::rights
