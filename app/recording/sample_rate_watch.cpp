/*
 * Counts consecutive suspicious rate checks and starts over when the deviation from 16000 Hz
 * shrinks clearly.
 */
#include "recording/sample_rate_watch.h"

#include <cmath>

namespace mebrix::recording {

void SampleRateWatch::record(
    std::optional<int> observedRate, std::chrono::milliseconds elapsed, bool suspicious)
{
    if (!observedRate)
        return;
    const double d = std::abs(*observedRate - 16000.0) / 16000.0;
    const std::optional<double> p = previousDeviation;
    previousDeviation = d;
    if (elapsed < std::chrono::seconds(4)) {
        count = 0;
        return;
    }
    // Falling from 0.15 (13600 Hz) to 0.10 (14400 Hz) improves by 0.05, above 0.02, and clears the
    // count.
    const bool improves = p && *p - d > 0.02;
    if (!suspicious || improves)
        count = 0;
    else
        ++count;
}

void SampleRateWatch::reset()
{
    count = 0;
    previousDeviation.reset();
}

} // namespace mebrix::recording
