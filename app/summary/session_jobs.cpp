/*
 * Parses the appliance's answer about a meeting's jobs and answers questions about it. The same
 * facts can arrive as a map of parts, a list of jobs or a bare state, and the queries prefer them
 * in that order. Malformed entries are dropped one by one, so parsing does not fail as a whole.
 */
#include "summary/session_jobs.h"

#include "summary/json_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace mebrix::summary {

using namespace Qt::StringLiterals;

SessionJobs SessionJobs::parse(const QJsonValue& decoded)
{
    SessionJobs picture;
    picture.known = true;
    if (!decoded.isObject())
        return picture;
    const QJsonObject object = decoded.toObject();
    // Kept as sent: the jobs' own run ids are compared with it unchanged.
    const QJsonValue runId = object.value("run_id"_L1);
    if (runId.isString() && !runId.toString().trimmed().isEmpty())
        picture.runId = runId.toString();
    const QJsonValue state = object.value("state"_L1);
    // A state word that jobStateFromCode() does not know leaves the state unset, which isBusy()
    // treats as idle.
    if (state.isString())
        picture.state = jobStateFromCode(state.toString());
    const QJsonValue parts = object.value("parts"_L1);
    if (parts.isObject()) {
        const QJsonObject map = parts.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            // If every part is rejected the map stays empty, and the queries fall back to the job
            // list.
            if (auto job = SummaryJob::tryFromPart(it.key(), it.value()))
                picture.parts.insert(it.key(), std::move(*job));
        }
    }
    const QJsonValue jobs = object.value("jobs"_L1);
    if (jobs.isArray()) {
        const QJsonArray array = jobs.toArray();
        picture.jobs.reserve(array.size());
        for (const QJsonValue& element : array) {
            if (auto job = SummaryJob::tryFrom(element))
                picture.jobs.append(std::move(*job));
        }
    }
    return picture;
}

QList<SummaryJob> SessionJobs::current() const
{
    if (!runId)
        return jobs;
    QList<SummaryJob> out;
    for (const SummaryJob& job : jobs) {
        if (job.runId == *runId)
            out.append(job);
    }
    return out;
}

// Once there are parts, a kind missing from them gives none, even if the job list has one. In the
// list, the first match wins.
std::optional<SummaryJob> SessionJobs::jobOf(const QString& kind) const
{
    if (!parts.isEmpty()) {
        const auto found = parts.constFind(kind);
        if (found == parts.cend())
            return std::nullopt;
        return *found;
    }
    for (const SummaryJob& job : jobs) {
        if (job.kind == kind && (!runId || job.runId == *runId))
            return job;
    }
    return std::nullopt;
}

// The overall state counts only when there are neither parts nor jobs. With all parts done and the
// state still "running", the result is false. Pictures that JobWatch builds from a list flag
// depend on the last step.
bool SessionJobs::isBusy() const
{
    if (!parts.isEmpty())
        return std::any_of(parts.cbegin(), parts.cend(), [](const SummaryJob& job) { return job.isBusy(); });
    if (!jobs.isEmpty())
        return std::any_of(jobs.cbegin(), jobs.cend(), [](const SummaryJob& job) { return job.isBusy(); });
    return state && isBusyState(*state);
}

} // namespace mebrix::summary
