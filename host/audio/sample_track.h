#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mebrix::host::audio {

// 16 kHz mono audio aligned to the host clock: sample 0 stands for `startTime`.
struct SampleTrack {
    std::int64_t startTime = 0; // 100 ns
    std::vector<std::int16_t> samples;

    // Appends a packet captured at `time` (100 ns): first pads with zeros up to the packet's place
    // on the clock; a track already ahead of the clock is never shortened.
    void appendAligned(std::span<const std::int16_t> packet, std::int64_t time);
};

} // namespace mebrix::host::audio
