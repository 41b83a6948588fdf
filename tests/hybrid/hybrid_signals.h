/*
 * Builds repeatable 16-bit test signals from seeded noise, sines and syllable-like bursts.
 * Generators and combiners work on double vectors in which 1.0 is full scale, so signals can be
 * delayed, scaled and added without rounding in between; the conversion to Samples comes last, and
 * that is where rounding and clipping happen. Each noise-based function owns its generator, so its
 * result depends only on its arguments, and two signals that should be independent need different
 * seeds.
 */
#pragma once

// Synthetic 16 kHz test signals with fixed seeds. Own generators (not <random> distributions) so that
// every standard library produces the same samples.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace hybridtest {

using Samples = std::vector<std::int16_t>;

class Noise {
public:
    explicit Noise(std::uint32_t seed)
        : m_engine(seed)
    {
    }
    // Uniform in (0, 1).
    double uniform() { return (static_cast<double>(m_engine()) + 0.5) / 4294967296.0; }
    // Standard normal (Box-Muller).
    double gaussian()
    {
        // The two draws are separate statements because their order matters: within one expression
        // the compiler may evaluate them either way, and the samples would differ. uniform()
        // cannot return 0, so the logarithm stays finite.
        const double u = uniform();
        const double v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
    }

private:
    std::mt19937 m_engine;
};

inline std::int16_t toSample(double value)
{
    // The upper limit is 32767/32768 because 1.0 would scale to 32768, one more than 16 bits can
    // hold; -1.0 maps to -32768.
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 32767.0 / 32768.0) * 32768.0));
}

inline std::vector<double> whiteNoise(std::size_t count, double level, std::uint32_t seed)
{
    Noise noise(seed);
    std::vector<double> out(count);
    for (double& v : out)
        v = level * noise.gaussian();
    return out;
}

inline std::vector<double> sine(std::size_t count, double frequency, double amplitude)
{
    std::vector<double> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / 16000.0);
    return out;
}

// Voiced syllables (harmonics of a gliding pitch with two formant-like peaks) of 80-300 ms separated
// by pauses of 50-400 ms, peak level about `level`.
inline std::vector<double> speechLike(std::size_t count, double level, std::uint32_t seed)
{
    Noise noise(seed);
    std::vector<double> out(count, 0.0);
    std::size_t pos = static_cast<std::size_t>(noise.uniform() * 3000);
    while (pos < count) {
        const auto length = static_cast<std::size_t>(1280 + noise.uniform() * 3520);
        const double pitch = 100.0 + noise.uniform() * 140.0;
        const double glide = (noise.uniform() - 0.5) * 60.0;
        const double formant1 = 300.0 + noise.uniform() * 600.0;
        const double formant2 = 900.0 + noise.uniform() * 1600.0;
        double phase = 0.0;
        for (std::size_t i = 0; i < length && pos + i < count; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(length);
            const double f0 = pitch + glide * t;
            // Summing the phase step by step keeps the waveform continuous while the pitch glides.
            phase += 2.0 * std::numbers::pi * f0 / 16000.0;
            const double envelope = std::sin(std::numbers::pi * t);
            double v = 0.0;
            // f0 stays above 70 Hz (pitch at least 100, glide at most 30 down), so the loop ends;
            // at 100 Hz it sums harmonics 1 to 39.
            for (int h = 1; h * f0 < 4000.0; ++h) {
                const double f = h * f0;
                const double d1 = (f - formant1) / 150.0;
                const double d2 = (f - formant2) / 250.0;
                const double w = 1.0 / (1.0 + d1 * d1) + 0.5 / (1.0 + d2 * d2) + 0.02;
                v += w * std::sin(h * phase);
            }
            out[pos + i] += level * 0.5 * envelope * v + level * 0.03 * noise.gaussian();
        }
        pos += length + static_cast<std::size_t>(800 + noise.uniform() * 5600);
    }
    return out;
}

// out[i] = gain * in[i - delay] (zero before the start).
inline std::vector<double> delayed(const std::vector<double>& in, std::size_t delay, double gain)
{
    // The length stays that of the input, so the last `delay` values drop out, and a delay past
    // the end gives all zeros.
    std::vector<double> out(in.size(), 0.0);
    for (std::size_t i = delay; i < in.size(); ++i)
        out[i] = gain * in[i - delay];
    return out;
}

// The result has the length of `a`: a longer `b` is cut, a shorter one leaves the rest of `a`
// unchanged.
inline std::vector<double> plus(std::vector<double> a, const std::vector<double>& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

inline Samples toSamples(const std::vector<double>& values)
{
    Samples out(values.size());
    std::transform(values.begin(), values.end(), out.begin(), toSample);
    return out;
}

inline double rms(const Samples& samples)
{
    // Avoids 0/0 for an empty list.
    if (samples.empty())
        return 0.0;
    double sum = 0.0;
    for (const auto s : samples)
        sum += (s / 32768.0) * (s / 32768.0);
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

} // namespace hybridtest
