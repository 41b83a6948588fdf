/*
 * Reads one audit log line from JSON; only id and action can reject it, and a bad value elsewhere
 * does not lose the line.
 */
#include "rights/audit_entry.h"

#include "meetings/server_time.h"
#include "rights/json_fields.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace mebrix::rights {

std::optional<AuditEntry> AuditEntry::tryFrom(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(u"id"_s);
    const QJsonValue action = object.value(u"action"_s);
    // value() gives undefined for a missing key and null for an explicit null, so both are tested.
    // Other types pass, such as a numeric id of 7.
    if (id.isNull() || id.isUndefined() || !action.isString())
        return std::nullopt;
    AuditEntry entry;
    entry.at = meetings::parseServerTime(object.value(u"at"_s));
    entry.actorId = object.value(u"actor_id"_s).toString();
    entry.actor = meetings::PublicUser::tryFrom(object.value(u"actor"_s));
    entry.action = action.toString();
    entry.actionText = json::optionalString(object.value(u"action_text"_s));
    entry.target = json::optionalString(object.value(u"target"_s));
    entry.targetLabel = json::optionalString(object.value(u"target_label"_s));
    entry.detail = json::asText(object.value(u"detail"_s));
    return entry;
}

} // namespace mebrix::rights
