/*
 * Computes a root mean square in one pass; empty input returns early because the mean would
 * otherwise be 0/0.
 */
#include "hybrid/signal_level.h"

#include <cmath>

namespace mebrix::hybrid {

double signalLevel(std::span<const std::int16_t> samples)
{
    if (samples.empty())
        return 0.0;
    double sum = 0.0;
    for (const std::int16_t sample : samples) {
        const double value = sample * kSampleScale;
        sum += value * value;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

} // namespace mebrix::hybrid
