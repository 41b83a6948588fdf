#pragma once

#include <QString>
#include <chrono>

namespace mebrix::screens {

// Whole minutes (at least two digits, never capped), ":", the remaining seconds in two digits:
// 75 minutes 3 seconds give "75:03". A negative duration counts as zero.
QString formatRecordingClock(std::chrono::milliseconds duration);

} // namespace mebrix::screens
