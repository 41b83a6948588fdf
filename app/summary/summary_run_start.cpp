/*
 * Reads the answer to a summarize call: run_id is required, the job list is optional and keeps its
 * order.
 */
#include "summary/summary_run_start.h"

#include <QJsonArray>
#include <QJsonObject>

namespace mebrix::summary {

using namespace Qt::StringLiterals;

// "model" and "language" echo the request; the client does not keep them.
std::optional<SummaryRunStart> SummaryRunStart::tryFrom(const QJsonValue& decoded)
{
    if (!decoded.isObject())
        return std::nullopt;
    const QJsonObject object = decoded.toObject();
    const QJsonValue runId = object.value("run_id"_L1);
    if (!runId.isString())
        return std::nullopt;
    SummaryRunStart start { runId.toString(), {} };
    const QJsonValue jobs = object.value("jobs"_L1);
    if (jobs.isArray()) {
        for (const QJsonValue& element : jobs.toArray()) {
            // An element that is no valid job is skipped: of three elements with one unknown
            // state, two jobs remain and the start still counts.
            if (auto job = SummaryJob::tryFrom(element))
                start.jobs.append(std::move(*job));
        }
    }
    return start;
}

} // namespace mebrix::summary
