/*
 * Estimates how much of a microphone signal is system audio picked up again. measureEchoShare
 * first rules out empty or too quiet input, then lets gccPhat find the delay, and echoShare
 * computes the energy share at that delay.
 */
#include "hybrid/echo_share.h"

#include "hybrid/gcc_phat.h"
#include "hybrid/signal_level.h"

#include <algorithm>
#include <cstddef>

namespace mebrix::hybrid {

namespace {
constexpr double kMinSystemLevel = 0.005;
// Longest delay searched, in samples: 200 ms at 16 kHz.
constexpr int kMaxEchoLag = 3200;
// Below this peak ratio the correlation shows no delay worth trusting.
constexpr double kMinPeakRatio = 20.0;
} // namespace

double echoShare(std::span<const std::int16_t> target, std::span<const std::int16_t> reference, int lag)
{
    if (lag < 0)
        return 0.0;
    // Raw sample values: the 1/32768 scale cancels exactly in the ratio.
    double aa = 0.0;
    double bb = 0.0;
    double ab = 0.0;
    const auto shift = static_cast<std::size_t>(lag);
    // Sums run over the overlap alone, pairing target[i] with the reference sample lag positions
    // earlier.
    for (std::size_t i = shift; i < target.size() && i - shift < reference.size(); ++i) {
        const double a = target[i];
        const double b = reference[i - shift];
        aa += a * a;
        bb += b * b;
        ab += a * b;
    }
    // Silence on either side would otherwise divide by zero.
    if (bb <= 0.0 || aa <= 0.0)
        return 0.0;
    // Least-squares gain. Target 0, 100, -100 and reference 200, -200 at lag 1 give ab = 40000, bb
    // = 80000, aa = 20000, so the gain is 0.5 and the share 0.25 * 80000 / 20000 = 1.
    const double gain = ab / bb;
    return std::clamp(gain * gain * bb / aa, 0.0, 1.0);
}

std::optional<double> measureEchoShare(
    std::span<const std::int16_t> microphone, std::span<const std::int16_t> system)
{
    if (microphone.empty() || system.empty())
        return std::nullopt;
    if (signalLevel(system) < kMinSystemLevel)
        return std::nullopt;
    const GccResult r = gccPhat(microphone, system, kMaxEchoLag, false);
    if (r.windowCount > 0 && r.peakRatio >= kMinPeakRatio)
        return echoShare(microphone, system, r.lag);
    return 0.0;
}

} // namespace mebrix::hybrid
