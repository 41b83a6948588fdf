#pragma once

#include "host/audio/resampler.h"
#include "host/audio/sample_format.h"

#include <cstdint>
#include <span>
#include <vector>

namespace mebrix::host::audio {

// Turns the packets of one device stream into 16 kHz mono 16-bit samples with their capture time.
// Keeps the resampler's state from packet to packet; a stream with another rate needs a new one.
class PacketConverter {
public:
    static constexpr int kOutputRate = 16000;

    explicit PacketConverter(int inputRate);

    int inputRate() const { return m_inputRate; }

    struct Output {
        std::span<const std::int16_t> samples; // valid until the next convert()
        std::int64_t time = 0; // capture time of samples[0], 100 ns
    };

    // Converts one packet of `frames` interleaved frames; `time` is the capture time of its first
    // frame in 100 ns. A silent packet counts as zeros whatever its data holds (data may be null).
    Output convert(const void* data, std::size_t frames, int channels, SampleFormat format, bool silent,
        std::int64_t time);

private:
    int m_inputRate;
    Resampler m_resampler;
    long long m_framesIn = 0;
    std::vector<float> m_mono;
    std::vector<float> m_converted;
    std::vector<std::int16_t> m_pcm;
};

} // namespace mebrix::host::audio
