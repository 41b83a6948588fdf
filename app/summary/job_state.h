#pragma once

#include <QString>
#include <optional>

namespace mebrix::summary {

// The state of one job on the appliance (a summary part, a transcription, …).
enum class JobState {
    queued,
    running,
    done,
    failed,
    cancelled,
};

// The state named by the device's "state" text (exact match); none for any other text.
std::optional<JobState> jobStateFromCode(const QString& code);
// The device's text for a state ("queued", "running", …).
QString jobStateCode(JobState state);
// Queued or running.
bool isBusyState(JobState state);

} // namespace mebrix::summary
