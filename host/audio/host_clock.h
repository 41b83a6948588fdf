#pragma once

#include <cstdint>

namespace mebrix::host::audio {

// The host clock in 100 ns units of a monotonic clock. Packet times and the stream's start time use
// it, so they can be subtracted.
std::int64_t hostClock100ns();

// A performance-counter reading in 100 ns units, computed without overflowing 64 bits; 0 when the
// frequency is 0.
constexpr std::int64_t counterTo100ns(std::int64_t counter, std::int64_t frequency)
{
    if (frequency == 0)
        return 0;
    return (counter / frequency) * 10'000'000 + ((counter % frequency) * 10'000'000) / frequency;
}

} // namespace mebrix::host::audio
