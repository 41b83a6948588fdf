#include "hybrid/hybrid_mixer.h"

#include "hybrid/signal_level.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mebrix::hybrid {

namespace {
// New chunk's weight in the smoothed levels.
constexpr double kLevelSmoothing = 0.2;
// Below this level a source is treated as silent and left as it is instead of boosted.
constexpr double kSilenceLevel = 0.002;
constexpr double kMinFactor = 0.25;
constexpr double kMaxFactor = 4.0;
// The limiter leaves |v| < knee alone and bends everything above it towards 1.
constexpr double kKnee = 0.9;

// Halves away from zero. Exact for |x| < 2^52 (x minus its truncation is exact), and cheaper than
// std::round, which is a library call on plain x86-64.
std::int16_t roundToSample(double x)
{
    const auto whole = static_cast<std::int32_t>(x);
    const double fraction = x - static_cast<double>(whole);
    return static_cast<std::int16_t>(whole + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0));
}

double gainFor(HybridMode mode)
{
    return mode == HybridMode::mixed ? 1.0 : 0.0;
}
} // namespace

HybridMixer::HybridMixer(int sampleRate, double targetLevel, int fadeMs)
    : m_targetLevel(targetLevel)
{
    const long long fadeSamples = static_cast<long long>(sampleRate) * fadeMs / 1000;
    m_fadeStep = 1.0 / static_cast<double>(std::max(1LL, fadeSamples));
}

double HybridMixer::softLimit(double v)
{
    if (v > -kKnee && v < kKnee)
        return v;
    const double magnitude = kKnee + 0.1 * (1.0 - 1.0 / (1.0 + 4.0 * (std::abs(v) - kKnee)));
    return v < 0.0 ? -magnitude : magnitude;
}

double HybridMixer::levelingFactor(double level) const
{
    if (level < kSilenceLevel)
        return 1.0;
    return std::clamp(m_targetLevel / level, kMinFactor, kMaxFactor);
}

std::vector<std::int16_t> HybridMixer::mix(
    std::span<const std::int16_t> microphone, std::span<const std::int16_t> system)
{
    std::vector<std::int16_t> out(microphone.size());
    mixInto(microphone, system, out);
    return out;
}

void HybridMixer::mixInto(std::span<const std::int16_t> microphone, std::span<const std::int16_t> system,
    std::span<std::int16_t> out)
{
    if (out.size() != microphone.size())
        throw std::invalid_argument("mix output length differs from the microphone chunk");
    if (microphone.empty())
        return;
    m_microphoneLevel += (signalLevel(microphone) - m_microphoneLevel) * kLevelSmoothing;
    m_systemLevel += (signalLevel(system) - m_systemLevel) * kLevelSmoothing;
    const double fp = levelingFactor(m_microphoneLevel);
    const double fq = levelingFactor(m_systemLevel);

    double gain = m_systemGain;
    const double target = m_systemGainTarget;
    const std::size_t withSystem = std::min(microphone.size(), system.size());
    for (std::size_t i = 0; i < microphone.size(); ++i) {
        if (gain < target)
            gain = std::min(gain + m_fadeStep, target);
        else if (gain > target)
            gain = std::max(gain - m_fadeStep, target);
        const double s = i < withSystem ? system[i] * kSampleScale * fq * gain : 0.0;
        const double v = std::clamp(softLimit(microphone[i] * kSampleScale * fp + s), -1.0, 1.0);
        out[i] = roundToSample(v * 32767.0);
    }
    m_systemGain = gain;
}

void HybridMixer::jumpTo(HybridMode mode)
{
    m_systemGain = gainFor(mode);
    m_systemGainTarget = m_systemGain;
}

void HybridMixer::setMode(HybridMode mode)
{
    m_systemGainTarget = gainFor(mode);
}

} // namespace mebrix::hybrid
