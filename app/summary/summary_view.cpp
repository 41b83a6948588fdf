/*
 * Derives what the panel shows and allows from the transcript flag, the job picture and the stored
 * result. partState settles each part first; several flags for the whole panel are then computed
 * from those parts, so they must stay after them.
 */
#include "summary/summary_view.h"

#include "summary/summary_parts.h"

namespace mebrix::summary {

static SummaryPart partState(const SessionJobs& jobs, bool pictureBusy, QLatin1StringView kind, bool present)
{
    // Without job details job stays empty, so the part follows the busy flag of the whole picture
    // and can never become failed.
    const auto job = jobs.hasDetail() ? jobs.jobOf(QString(kind)) : std::nullopt;
    const bool running = jobs.hasDetail() ? job && job->isBusy() : pictureBusy;
    const bool failed = job && job->state == JobState::failed;
    if (running)
        return SummaryPart::working;
    if (failed)
        return SummaryPart::failed;
    return present ? SummaryPart::content : SummaryPart::hidden;
}

SummaryView SummaryView::from(
    bool hasTranscript, const SessionJobs& jobs, const std::optional<SummaryResult>& result)
{
    SummaryView view;
    const bool known = jobs.known || result.has_value();
    const bool busy = jobs.isBusy();
    view.summary = partState(jobs, busy, partSummary, result && result->hasSummary());
    view.decisions = partState(jobs, busy, partDecisions, result && !result->decisions.isEmpty());
    view.tasks = partState(jobs, busy, partTasks, result && !result->tasks.isEmpty());
    const bool anyFailed = view.summary == SummaryPart::failed || view.decisions == SummaryPart::failed
        || view.tasks == SummaryPart::failed;
    view.nothingKnown = !known;
    view.decisionsAndTasksWorking
        = view.decisions == SummaryPart::working && view.tasks == SummaryPart::working;
    view.noInsights = result && view.decisions == SummaryPart::hidden && view.tasks == SummaryPart::hidden;
    // A failed part clears this flag but not maySummarise, so with a transcript a new run can
    // still be started after a failure.
    view.nothingYet = known && !result && !busy && !anyFailed;
    view.maySummarise = hasTranscript && known && !result && !busy;
    view.mayRerun = hasTranscript && result.has_value();
    view.busy = busy;
    return view;
}

} // namespace mebrix::summary
