/*
 * Keeps packets at their place on a 16 kHz timeline by zero-filling gaps.
 */
#include "host/audio/sample_track.h"

namespace mebrix::host::audio {

void SampleTrack::appendAligned(std::span<const std::int16_t> packet, std::int64_t time)
{
    if (packet.empty())
        return;
    const std::int64_t delta = time - startTime;
    // Ticks to samples, rounded down: 5'000'000 (0.5 s) gives 8000. Packets from before startTime
    // need no padding.
    const std::int64_t offset = delta > 0 ? delta * 16000 / 10'000'000 : 0;
    if (static_cast<std::int64_t>(samples.size()) < offset)
        samples.resize(static_cast<std::size_t>(offset), 0);
    samples.insert(samples.end(), packet.begin(), packet.end());
}

} // namespace mebrix::host::audio
