#pragma once

#include <cstdint>
#include <span>

namespace mebrix::hybrid {

struct GccResult {
    // Delay in samples by which the target follows the reference (within the searched lags; negative
    // when the target leads).
    int lag = 0;
    // Height of the correlation peak divided by the mean correlation magnitude over the searched lags.
    double peakRatio = 0.0;
    // Analysis windows that contributed; 0 for the empty result.
    int windowCount = 0;

    friend bool operator==(const GccResult&, const GccResult&) = default;
};

// Generalised cross-correlation with phase transform of 16 kHz signals: finds the delay at which the
// reference reappears in the target. Windows of n/2 samples (n = FFT size, a power of two of at least
// max(maxLag, 4096)) at half-window hops, band 150 Hz to 4 kHz; windows whose reference (and, with
// gateTarget, whose target) is far quieter than the whole are left out. Lags beyond n/2 - 1 are not
// searched. Too short, silent or unusable input gives the empty result.
GccResult gccPhat(std::span<const std::int16_t> target, std::span<const std::int16_t> reference, int maxLag,
    bool gateTarget = true);

// Lags searched from `from` to `to` (inclusive, from <= 0 <= to; a negative lag: the target leads).
struct LagRange {
    int from = 0;
    int to = 0;
};

// The same correlation over a range on both sides of zero: the FFT is sized (a power of two, at
// least 4096) so that its windows of n/2 samples are longer than the farthest lag, so the whole
// range is searched. A range that leaves out zero, or holds zero alone, gives the empty result.
GccResult gccPhat(std::span<const std::int16_t> target, std::span<const std::int16_t> reference,
    LagRange lags, bool gateTarget = true);

} // namespace mebrix::hybrid
