/*
 * Builds a Meeting from one JSON value. Only a missing or unusable id or creation time rejects the
 * whole entry; other fields fall back to none, a default or, for the title, the id. The processing
 * state is derived from up to three fields, in a fixed order of preference.
 */
#include "meetings/meeting.h"

#include "meetings/server_time.h"

#include <QJsonObject>

namespace mebrix::meetings {

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> nonEmptyString(const QJsonValue& value)
{
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return std::nullopt;
}

// The stage outranks the other fields: a failed stage gives false even if "processing" is true.
// Without a stage the boolean decides, then the job state, where "running" gives true and "done"
// false. None means that nothing was stated.
std::optional<bool> processingFlag(const QJsonObject& object, std::optional<ProcessingStage> stage)
{
    if (stage)
        return *stage != ProcessingStage::failed;
    const QJsonValue flag = object.value("processing"_L1);
    if (flag.isBool())
        return flag.toBool();
    if (const auto jobState = nonEmptyString(object.value("job_state"_L1)))
        return *jobState == "queued"_L1 || *jobState == "running"_L1;
    return std::nullopt;
}

} // namespace

std::optional<Meeting> Meeting::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = nonEmptyString(object.value("id"_L1));
    if (!id)
        return std::nullopt;
    const auto createdAt = parseServerTime(object.value("created_at"_L1));
    if (!createdAt)
        return std::nullopt;

    Meeting meeting;
    meeting.id = *id;
    const QJsonValue title = object.value("title"_L1);
    const QString trimmed = title.isString() ? title.toString().trimmed() : QString();
    // A title of blanks alone also falls back to the id, so the title is never empty.
    meeting.title = trimmed.isEmpty() ? meeting.id : trimmed;
    meeting.status = meetingStatusFromCode(object.value("status"_L1));
    const QJsonValue systemAudio = object.value("system_audio"_L1);
    if (systemAudio.isBool())
        meeting.systemAudio = systemAudio.toBool();
    meeting.processingStage = processingStageFromCode(object.value("processing_stage"_L1));
    // Needs processingStage, so the stage has to be read first.
    meeting.processing = processingFlag(object, meeting.processingStage);
    const QJsonValue processingError = object.value("processing_error"_L1);
    if (processingError.isString())
        meeting.processingError = processingError.toString();
    meeting.processingProgress = ProcessingProgress::tryFrom(object.value("processing_progress"_L1));
    meeting.createdAt = *createdAt;
    meeting.updatedAt = parseServerTime(object.value("updated_at"_L1));
    meeting.projectId = nonEmptyString(object.value("project_id"_L1));
    const QJsonValue ownerId = object.value("owner_id"_L1);
    // Unlike the project id, an empty owner id is kept as an empty string instead of none.
    if (ownerId.isString())
        meeting.ownerId = ownerId.toString();
    meeting.owner = PublicUser::tryFrom(object.value("owner"_L1));
    return meeting;
}

} // namespace mebrix::meetings
