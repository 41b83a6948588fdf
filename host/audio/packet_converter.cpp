#include "host/audio/packet_converter.h"

#include <cmath>

namespace mebrix::host::audio {

PacketConverter::PacketConverter(int inputRate)
    : m_inputRate(inputRate)
    , m_resampler(inputRate, kOutputRate)
{
}

PacketConverter::Output PacketConverter::convert(
    const void* data, std::size_t frames, int channels, SampleFormat format, bool silent, std::int64_t time)
{
    m_mono.clear();
    if (silent || data == nullptr)
        m_mono.assign(frames, 0.0F);
    else
        downmixToMono(data, frames, channels, format, m_mono);

    const long long firstOut = m_resampler.produced();
    m_converted.clear();
    m_resampler.process(m_mono, m_converted);
    m_pcm.resize(m_converted.size());
    for (std::size_t i = 0; i < m_converted.size(); ++i)
        m_pcm[i] = floatToPcm16(m_converted[i]);

    // Output n stands for input position n × step; the packet's first frame is input m_framesIn.
    const double offsetFrames
        = static_cast<double>(firstOut) * m_resampler.step() - static_cast<double>(m_framesIn);
    const auto offset = static_cast<std::int64_t>(std::llround(offsetFrames * 10'000'000.0 / m_inputRate));
    m_framesIn += static_cast<long long>(frames);
    return { m_pcm, time + offset };
}

} // namespace mebrix::host::audio
