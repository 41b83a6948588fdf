/*
 * Reads the answer to a profile update and the preferences object inside it. The username is the
 * one requirement; the remaining fields are read independently, so a string field of the wrong
 * type becomes none without losing the profile.
 */
#include "rights/profile.h"

#include "rights/json_fields.h"

using namespace Qt::StringLiterals;

namespace mebrix::rights {

std::optional<QJsonObject> preferencesFrom(const QJsonValue& value)
{
    // JSON object keys are always strings, so every entry counts.
    if (!value.isObject())
        return std::nullopt;
    // An empty object is returned as a value, not as none, so a caller can tell empty preferences
    // from preferences that were not sent.
    return value.toObject();
}

std::optional<Profile> Profile::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto username = json::nonEmptyString(object.value(u"username"_s));
    if (!username)
        return std::nullopt;
    Profile profile;
    profile.username = std::move(*username);
    profile.id = json::optionalString(object.value(u"id"_s));
    profile.displayName = json::optionalString(object.value(u"display_name"_s));
    profile.avatar = json::optionalString(object.value(u"avatar"_s));
    profile.avatarChoices = json::strings(object.value(u"avatar_choices"_s));
    profile.preferences = preferencesFrom(object.value(u"preferences"_s));
    profile.preferenceCatalog = settings::PreferenceCatalog::tryFrom(object.value(u"preference_catalog"_s));
    return profile;
}

} // namespace mebrix::rights
