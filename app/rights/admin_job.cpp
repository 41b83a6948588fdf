/*
 * Reads job records from JSON for the administration's list. The list reader finds the array and
 * passes each element to the single-job reader, whose empty result leaves that element out without
 * failing the rest.
 */
#include "rights/admin_job.h"

#include "meetings/server_time.h"
#include "rights/json_fields.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace mebrix::rights {

std::optional<AdminJob> AdminJob::tryFrom(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue kind = object.value(u"kind"_s);
    const QJsonValue state = object.value(u"state"_s);
    // A value that is not an object reads as an empty one, so all three lookups are undefined and
    // the job is rejected. The id is required but not kept.
    if (!object.value(u"id"_s).isString() || !kind.isString() || !state.isString())
        return std::nullopt;
    // The state field is not optional, so a code outside the known set drops the whole job.
    const std::optional<summary::JobState> known = summary::jobStateFromCode(state.toString());
    if (!known)
        return std::nullopt;
    AdminJob job;
    job.kind = kind.toString();
    job.state = *known;
    job.errorCode = json::trimmedText(object.value(u"error_code"_s));
    job.createdAt = meetings::parseServerTime(object.value(u"created_at"_s));
    job.finishedAt = meetings::parseServerTime(object.value(u"finished_at"_s));
    job.ownerId = json::trimmedText(object.value(u"owner_id"_s));
    return job;
}

QList<AdminJob> AdminJob::parseList(const QJsonValue& value)
{
    const QJsonValue list = value.isObject() ? value.toObject().value(u"jobs"_s) : value;
    QList<AdminJob> out;
    if (!list.isArray())
        return out;
    for (const QJsonValue& element : list.toArray()) {
        if (auto job = tryFrom(element))
            out.append(std::move(*job));
    }
    return out;
}

} // namespace mebrix::rights
