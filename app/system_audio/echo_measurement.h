#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace mebrix::system_audio {

// The echo share of a measurement window together with the delay it was found at.
struct EchoMeasurement {
    std::optional<double> share; // none: no statement possible
    std::optional<int> lag; // samples by which the echo follows the system audio; none without a clear peak
};

// The same share as hybrid::measureEchoShare, plus the delay of the correlation peak that gave it,
// so the log can show where the echo sits without a second correlation.
EchoMeasurement measureEcho(std::span<const std::int16_t> microphone, std::span<const std::int16_t> system);

} // namespace mebrix::system_audio
