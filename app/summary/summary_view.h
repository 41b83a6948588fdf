#pragma once

#include "summary/session_jobs.h"
#include "summary/summary_result.h"

#include <optional>

namespace mebrix::summary {

// What the summary panel shows for one part, in order of precedence from the bottom up.
enum class SummaryPart {
    hidden,
    working,
    failed,
    content,
};

// What the summary panel of one meeting shows, derived from the job picture and the result.
struct SummaryView {
    SummaryPart summary = SummaryPart::hidden;
    SummaryPart decisions = SummaryPart::hidden;
    SummaryPart tasks = SummaryPart::hidden;
    bool nothingKnown = true; // show nothing at all
    bool decisionsAndTasksWorking = false;
    bool noInsights = false; // a result without decisions and tasks
    bool nothingYet = false; // known, no result, nothing running, nothing failed
    bool maySummarise = false;
    bool mayRerun = false;
    bool busy = false;

    // `jobs` is SessionJobs::unknown() when the job watch has no picture yet.
    static SummaryView from(
        bool hasTranscript, const SessionJobs& jobs, const std::optional<SummaryResult>& result);

    friend bool operator==(const SummaryView&, const SummaryView&) = default;
};

} // namespace mebrix::summary
