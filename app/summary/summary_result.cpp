/*
 * Turns a decoded summary answer into a record; only a non-object or a missing string run_id
 * rejects it, the other fields never do.
 */
#include "summary/summary_result.h"

#include "summary/json_text.h"

#include <QJsonObject>

namespace mebrix::summary {

using namespace Qt::StringLiterals;

// "title", "model", "language", "source_transcript_artifact_id" and "created_at" are not kept.
std::optional<SummaryResult> SummaryResult::tryFrom(const QJsonValue& decoded)
{
    if (!decoded.isObject())
        return std::nullopt;
    const QJsonObject object = decoded.toObject();
    if (!object.value("run_id"_L1).isString())
        return std::nullopt;
    SummaryResult result;
    result.summary = json::trimmedOrEmpty(object.value("summary"_L1));
    // Only a JSON true counts: a missing key, 1 or "true" leaves the result not stale.
    result.stale = object.value("stale"_L1) == QJsonValue(true);
    result.decisions = Insight::parseList(object.value("decisions"_L1));
    result.tasks = Insight::parseList(object.value("tasks"_L1));
    return result;
}

} // namespace mebrix::summary
