#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace mebrix::system_audio {

// The echo share of a measurement window together with the delay it was found at.
struct EchoMeasurement {
    std::optional<double> share; // none: no statement possible
    // Samples by which the echo follows the system audio (negative: the microphone's place on the
    // time line is ahead of it); none without a clear peak.
    std::optional<int> lag;
};

// The share as hybrid::measureEchoShare computes it, but with the delay searched on both sides of
// the time line's alignment, plus the delay of the correlation peak that gave it, so the log can
// show where the echo sits without a second correlation.
EchoMeasurement measureEcho(std::span<const std::int16_t> microphone, std::span<const std::int16_t> system);

} // namespace mebrix::system_audio
