/*
 * Translates between the appliance's state words and JobState in both directions and tells which
 * states count as unfinished work. The two mappings are written out separately, so a new state
 * needs an entry in each.
 */
#include "summary/job_state.h"

namespace mebrix::summary {

using namespace Qt::StringLiterals;

std::optional<JobState> jobStateFromCode(const QString& code)
{
    // The comparison is case-sensitive and untrimmed: "Running" or " running" gives none.
    if (code == "queued"_L1)
        return JobState::queued;
    if (code == "running"_L1)
        return JobState::running;
    if (code == "done"_L1)
        return JobState::done;
    if (code == "failed"_L1)
        return JobState::failed;
    if (code == "cancelled"_L1)
        return JobState::cancelled;
    return std::nullopt;
}

QString jobStateCode(JobState state)
{
    switch (state) {
    case JobState::queued:
        return u"queued"_s;
    case JobState::running:
        return u"running"_s;
    case JobState::done:
        return u"done"_s;
    case JobState::failed:
        return u"failed"_s;
    case JobState::cancelled:
        return u"cancelled"_s;
    }
    // Reached when the value matches no enumerator, for instance after a cast from an integer.
    return {};
}

bool isBusyState(JobState state)
{
    return state == JobState::queued || state == JobState::running;
}

} // namespace mebrix::summary
