/*
 * Reads project members from JSON, mapping the role "manager" to "lead" so that isLead needs a
 * single comparison, and picks the name to show.
 */
#include "knowledge/project_member.h"

#include "rights/json_fields.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace mebrix::knowledge {

namespace json = rights::json;

std::optional<ProjectMember> ProjectMember::tryFrom(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    std::optional<QString> id = json::asText(object.value(u"id"_s));
    // Tested with isString below, because toString alone would turn a missing or non-text name
    // into an empty one.
    const QJsonValue username = object.value(u"username"_s);
    if (!id || !username.isString())
        return std::nullopt;
    ProjectMember member;
    member.id = std::move(*id);
    const QJsonValue role = object.value(u"role"_s);
    // An unknown role such as "guest" is kept as it is and does not count as a lead.
    if (!role.isString())
        member.role = kMember.toString();
    else if (role.toString() == u"manager"_s)
        member.role = kLead.toString();
    else
        member.role = role.toString();
    member.username = username.toString();
    member.displayName = json::optionalString(object.value(u"display_name"_s));
    member.avatar = json::optionalString(object.value(u"avatar"_s));
    return member;
}

QString ProjectMember::shownName() const
{
    const QString trimmed = displayName ? displayName->trimmed() : QString();
    return trimmed.isEmpty() ? username : trimmed;
}

} // namespace mebrix::knowledge
