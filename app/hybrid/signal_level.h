#pragma once

#include <cstdint>
#include <span>

namespace mebrix::hybrid {

// Sample values count as value / 32768, so full scale is 1.0.
inline constexpr double kSampleScale = 1.0 / 32768.0;

// Root mean square of the samples at full scale 1.0; 0 for an empty list.
double signalLevel(std::span<const std::int16_t> samples);

} // namespace mebrix::hybrid
