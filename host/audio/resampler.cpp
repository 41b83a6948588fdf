#include "host/audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mebrix::host::audio {

namespace {

// Zero crossings of the sinc on each side and the Kaiser window's shape: about 80 dB of stop band
// with a transition of about 1.2 kHz when converting to 16 kHz.
constexpr int kZeroCrossings = 32;
constexpr double kKaiserBeta = 8.0;
// The cut-off as a fraction of the lower Nyquist frequency (7.4 kHz at 16 kHz output): the pass band
// reaches about 6.8 kHz and the stop band begins below 8 kHz, so nothing folds back.
constexpr double kPassFraction = 0.925;

double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-12)
            break;
    }
    return sum;
}

} // namespace

Resampler::Resampler(double inputRate, double outputRate)
    : m_inputRate(inputRate > 0 ? inputRate : outputRate)
    , m_outputRate(outputRate)
    , m_step(m_inputRate / outputRate)
{
    // Cut-off in cycles per input sample.
    const double cutoff = 0.5 * kPassFraction * std::min(1.0, outputRate / m_inputRate);
    const double halfWidth = kZeroCrossings / (2.0 * cutoff);
    m_halfTaps = static_cast<int>(std::ceil(halfWidth));
    m_phases = 256;
    const int entries = m_halfTaps * m_phases + 2;
    m_table.resize(static_cast<std::size_t>(entries));
    const double i0Beta = besselI0(kKaiserBeta);
    for (int i = 0; i < entries; ++i) {
        const double t = static_cast<double>(i) / m_phases;
        if (t >= halfWidth) {
            m_table[static_cast<std::size_t>(i)] = 0.0F;
            continue;
        }
        const double x = 2.0 * cutoff * t;
        const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double r = t / halfWidth;
        const double window = besselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / i0Beta;
        m_table[static_cast<std::size_t>(i)] = static_cast<float>(2.0 * cutoff * sinc * window);
    }
    reset();
}

void Resampler::reset()
{
    m_buffer.assign(static_cast<std::size_t>(m_halfTaps), 0.0F);
    m_position = m_halfTaps;
    m_produced = 0;
}

void Resampler::process(std::span<const float> input, std::vector<float>& output)
{
    m_buffer.insert(m_buffer.end(), input.begin(), input.end());
    const auto size = static_cast<long long>(m_buffer.size());
    while (true) {
        const auto centre = static_cast<long long>(std::floor(m_position));
        if (centre + m_halfTaps >= size)
            break;
        const double fraction = m_position - static_cast<double>(centre);
        // The taps at and before the centre sit at distances fraction + j, those after it at
        // j - fraction: in the table both step by whole phases, so one interpolation weight each.
        const float* base = m_buffer.data() + centre;
        const double before = fraction * m_phases;
        const auto beforeIndex = static_cast<std::size_t>(before);
        const auto beforeWeight = static_cast<float>(before - static_cast<double>(beforeIndex));
        const double after = (1.0 - fraction) * m_phases;
        const auto afterIndex = static_cast<std::size_t>(after);
        const auto afterWeight = static_cast<float>(after - static_cast<double>(afterIndex));
        const float* table = m_table.data();
        const auto phases = static_cast<std::size_t>(m_phases);
        float sum = 0.0F;
        for (int j = 0; j < m_halfTaps; ++j) {
            const std::size_t i = beforeIndex + static_cast<std::size_t>(j) * phases;
            sum += base[-j] * (table[i] + (table[i + 1] - table[i]) * beforeWeight);
        }
        for (int j = 0; j < m_halfTaps; ++j) {
            const std::size_t i = afterIndex + static_cast<std::size_t>(j) * phases;
            sum += base[j + 1] * (table[i] + (table[i + 1] - table[i]) * afterWeight);
        }
        output.push_back(sum);
        ++m_produced;
        m_position += m_step;
    }
    // Keep only the history the next output still needs.
    const long long keepFrom = std::max(0LL, static_cast<long long>(std::floor(m_position)) - m_halfTaps + 1);
    if (keepFrom > 0) {
        const long long drop = std::min(keepFrom, size);
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + drop);
        m_position -= static_cast<double>(drop);
    }
}

} // namespace mebrix::host::audio
