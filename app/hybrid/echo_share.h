#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace mebrix::hybrid {

// Share (0 … 1) of the target's energy explained by the reference scaled and delayed by lag samples:
// the squared correlation coefficient over the overlap. 0 for a negative lag, no overlap or silence.
double echoShare(std::span<const std::int16_t> target, std::span<const std::int16_t> reference, int lag);

// How much of a microphone window (2 s at 16 kHz) is system audio played back into the room.
// Absent when no statement is possible (a list is empty, or the system audio is below level 0.005);
// 0 when no clear delay was found.
std::optional<double> measureEchoShare(
    std::span<const std::int16_t> microphone, std::span<const std::int16_t> system);

} // namespace mebrix::hybrid
