/*
 * Reads one project record from JSON, insisting on id and name and giving the other fields a
 * fallback, so a sparse answer still yields a project.
 */
#include "rights/admin_project.h"

#include "rights/json_fields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <limits>

using namespace Qt::StringLiterals;

namespace mebrix::rights {

std::optional<AdminProject> AdminProject::tryFrom(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(u"id"_s);
    const QJsonValue name = object.value(u"name"_s);
    if (!id.isString() || !name.isString())
        return std::nullopt;
    AdminProject project;
    project.id = id.toString();
    project.name = name.toString();
    const std::optional<qint64> count = json::wholeNumber(object.value(u"member_count"_s));
    // The range is checked before narrowing from qint64 to int: 12 stays 12, while 3000000000 does
    // not fit and becomes 0, as does a missing or fractional count.
    project.memberCount
        = count && *count >= std::numeric_limits<int>::min() && *count <= std::numeric_limits<int>::max()
        ? int(*count)
        : 0;
    project.leads = json::strings(object.value(u"leads"_s));
    const QJsonValue needsLead = object.value(u"needs_lead"_s);
    if (needsLead.isBool()) {
        project.needsLead = needsLead.toBool();
    } else {
        const QJsonValue active = object.value(u"active_leads"_s);
        // Without a boolean the list decides: [] or a value that is no array gives true, a single
        // element gives false.
        project.needsLead = !active.isArray() || active.toArray().isEmpty();
    }
    return project;
}

} // namespace mebrix::rights
