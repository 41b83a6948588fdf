/*
 * Reads job records from the device's JSON and decides which failed jobs may be retried. Both
 * readers need an object with a known state; tryFrom also insists on id and kind, while
 * tryFromPart gets the kind from its caller and tolerates a missing id.
 */
#include "summary/summary_job.h"

#include "summary/json_text.h"

#include <QJsonObject>

namespace mebrix::summary {

using namespace Qt::StringLiterals;

static std::optional<JobState> stateOf(const QJsonObject& object)
{
    const QJsonValue state = object.value("state"_L1);
    return state.isString() ? jobStateFromCode(state.toString()) : std::nullopt;
}

// "attempts", "error_message" and the time stamps are part of the answer but not of the record.
std::optional<SummaryJob> SummaryJob::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value("id"_L1);
    const QJsonValue kind = object.value("kind"_L1);
    const auto state = stateOf(object);
    if (!id.isString() || !kind.isString() || !state)
        return std::nullopt;
    // A run_id of another type is treated as missing, not as an error.
    const QJsonValue runId = object.value("run_id"_L1);
    return SummaryJob { id.toString(), kind.toString(), runId.isString() ? runId.toString() : QString(),
        *state, json::text(object.value("error_code"_L1)) };
}

bool SummaryJob::mayRetry() const
{
    if (state != JobState::failed)
        return false;
    // A failure without a code counts as retryable, and so does a code not listed here;
    // "transcript_empty" gives false.
    return !errorCode
        || (*errorCode != "llm_output_limit"_L1 && *errorCode != "transcript_missing"_L1
            && *errorCode != "transcript_empty"_L1);
}

std::optional<SummaryJob> SummaryJob::tryFromPart(const QString& kind, const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto state = stateOf(object);
    if (!state)
        return std::nullopt;
    return SummaryJob { json::text(object.value("id"_L1)).value_or(QString()), kind,
        json::text(object.value("run_id"_L1)).value_or(QString()), *state,
        json::text(object.value("error_code"_L1)) };
}

} // namespace mebrix::summary
