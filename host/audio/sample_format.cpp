#include "host/audio/sample_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mebrix::host::audio {

namespace {

template <typename T>
void downmix(const void* data, std::size_t frames, int channels, double scale, std::vector<float>& out)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto frameBytes = sizeof(T) * static_cast<std::size_t>(channels);
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) {
            T value;
            std::memcpy(&value, bytes + f * frameBytes + sizeof(T) * static_cast<std::size_t>(c), sizeof(T));
            sum += static_cast<double>(value);
        }
        out.push_back(static_cast<float>(sum * scale / channels));
    }
}

} // namespace

void downmixToMono(
    const void* data, std::size_t frames, int channels, SampleFormat format, std::vector<float>& out)
{
    if (channels < 1 || frames == 0)
        return;
    out.reserve(out.size() + frames);
    switch (format) {
    case SampleFormat::float32:
        downmix<float>(data, frames, channels, 1.0, out);
        break;
    case SampleFormat::int16:
        downmix<std::int16_t>(data, frames, channels, 1.0 / 32768.0, out);
        break;
    case SampleFormat::int32:
        downmix<std::int32_t>(data, frames, channels, 1.0 / 2147483648.0, out);
        break;
    }
}

std::int16_t floatToPcm16(float value)
{
    const double clamped = std::clamp(static_cast<double>(value), -1.0, 1.0);
    return static_cast<std::int16_t>(std::round(clamped * 32767.0));
}

} // namespace mebrix::host::audio
