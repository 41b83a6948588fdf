/*
 * Counts the steady clock in 100 ns ticks, so 1.5 s on it reads as 15,000,000.
 */
#include "host/audio/host_clock.h"

#include <chrono>

namespace mebrix::host::audio {

std::int64_t hostClock100ns()
{
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace mebrix::host::audio
