#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mebrix::host::audio {

// How a device delivers its frames (interleaved channels).
enum class SampleFormat { float32, int16, int32 };

// The mean of each frame's channels as floats (full scale 1.0), appended to `out`.
void downmixToMono(
    const void* data, std::size_t frames, int channels, SampleFormat format, std::vector<float>& out);

// round-half-away-from-zero(clamp(x, -1, 1) × 32767)
std::int16_t floatToPcm16(float value);

} // namespace mebrix::host::audio
