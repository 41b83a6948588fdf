/*
 * Turns one JSON answer into roles and assignable rights, reading each on its own, so one may come
 * out empty while the other is filled.
 */
#include "rights/admin_groups.h"

#include "meetings/parse_list.h"
#include "rights/json_fields.h"
#include "rights/right_names.h"

using namespace Qt::StringLiterals;

namespace mebrix::rights {

AdminGroups AdminGroups::parse(const QJsonValue& value)
{
    AdminGroups out;
    if (!value.isObject())
        return out;
    out.groups = meetings::parseList<AdminGroup>(value, u"groups", &AdminGroup::tryFrom);
    out.assignableRights = json::strings(value.toObject().value(u"assignable_rights"_s));
    return out;
}

QStringList AdminGroups::allKnownRights() const
{
    QStringList out = assignableRights;
    // The check avoids a duplicate; when the right is added it goes last, after the order the
    // answer gave.
    if (!out.contains(kReadOversight))
        out.append(kReadOversight);
    return out;
}

} // namespace mebrix::rights
