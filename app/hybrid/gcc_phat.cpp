/*
 * Estimates the delay between two signals by adding up whitened cross-spectra of overlapping
 * windows and taking the highest magnitude in their inverse transform. Both public overloads
 * settle an FFT size and a lag range, then hand over to correlate, which drops quiet windows,
 * keeps a band of bins and accumulates phases. The order matters: windows are half the FFT size,
 * so that size must be chosen first, with the searched lags staying below that half.
 */
#include "hybrid/gcc_phat.h"

#include "hybrid/fft.h"
#include "hybrid/signal_level.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace mebrix::hybrid {

namespace {

constexpr std::size_t kMinFftSize = 4096;
constexpr double kSampleRate = 16000.0;
constexpr double kBandLowHz = 150.0;
constexpr double kBandHighHz = 4000.0;
// Windows quieter than this share of the whole signal's level carry no usable phase.
constexpr double kWindowGate = 0.1;
// Bins this far below the window's strongest cross-spectrum value are noise; whitening them
// would only add noise to the correlation.
constexpr double kBinFloor = 0.001;

// Zero-padded forward FFT of one window at full scale 1.0.
void windowSpectrum(
    const Fft& fft, std::span<const std::int16_t> window, std::vector<double>& re, std::vector<double>& im)
{
    // The buffers are reused and transformed in place, so they still hold the previous spectrum;
    // without clearing, it would leak into the padded half and the imaginary part.
    std::fill(re.begin(), re.end(), 0.0);
    std::fill(im.begin(), im.end(), 0.0);
    for (std::size_t i = 0; i < window.size(); ++i)
        re[i] = window[i] * kSampleScale;
    fft.transform(re, im);
}

// The correlation with an FFT of n over lags [from, to] (already within the window length).
GccResult correlate(std::span<const std::int16_t> target, std::span<const std::int16_t> reference,
    std::size_t n, int from, int to, bool gateTarget)
{
    // A window fills half the transform and the rest is zeros, so lags below n/2 don't wrap onto
    // each other. With n = 4096, windows are 2048 samples long and start every 1024.
    const std::size_t windowLength = n / 2;
    const std::size_t hop = windowLength / 2;

    const std::size_t m = std::min(target.size(), reference.size());
    if (m < windowLength)
        return {};
    const double targetLevel = signalLevel(target.first(m));
    const double referenceLevel = signalLevel(reference.first(m));
    if (targetLevel <= 0.0 || referenceLevel <= 0.0)
        return {};

    // A bin is 16000 / n Hz wide. For n = 4096, 150 Hz falls at 38.4 and gives lo = 38, while 4000
    // Hz gives hi = 1024. The lower limit of 1 keeps the constant component out.
    const double bins = static_cast<double>(n);
    // std::round rounds halves away from zero.
    auto lo = static_cast<std::size_t>(std::max(1.0, std::round(kBandLowHz * bins / kSampleRate)));
    auto hi = static_cast<std::size_t>(std::round(bins * kBandHighHz / kSampleRate));
    hi = std::min(hi, windowLength);
    if (lo >= hi)
        return {};

    const Fft fft(n);
    std::vector<double> xr(n), xi(n), yr(n), yi(n);
    std::vector<double> accRe(n, 0.0), accIm(n, 0.0);
    std::vector<double> magnitude(hi - lo + 1);
    int windowCount = 0;

    // Only full windows count: with m = 5000 and n = 4096 they start at 0, 1024 and 2048, and the
    // samples from 4096 on are unused.
    for (std::size_t start = 0; start + windowLength <= m; start += hop) {
        const auto x = target.subspan(start, windowLength);
        const auto y = reference.subspan(start, windowLength);
        if (signalLevel(y) < kWindowGate * referenceLevel)
            continue;
        if (gateTarget && signalLevel(x) < kWindowGate * targetLevel)
            continue;
        windowSpectrum(fft, x, xr, xi);
        windowSpectrum(fft, y, yr, yi);

        // Cross spectrum X·conj(Y) of the band, kept in x's arrays.
        double peak = 0.0;
        for (std::size_t k = lo; k <= hi; ++k) {
            const double gr = xr[k] * yr[k] + xi[k] * yi[k];
            const double gi = xi[k] * yr[k] - xr[k] * yi[k];
            xr[k] = gr;
            xi[k] = gi;
            const double mag = std::sqrt(gr * gr + gi * gi);
            magnitude[k - lo] = mag;
            peak = std::max(peak, mag);
        }
        if (peak <= 0.0)
            continue;
        // The peak is above zero here, so the floor is too, and a bin of zero magnitude is skipped
        // before the division below.
        const double floor = kBinFloor * peak;
        for (std::size_t k = lo; k <= hi; ++k) {
            const double mag = magnitude[k - lo];
            if (mag < floor)
                continue;
            const double pr = xr[k] / mag;
            const double pi = xi[k] / mag;
            accRe[k] += pr;
            accIm[k] += pi;
            // The mirrored bin gets the conjugate, which makes the inverse transform real, so only
            // accRe is read later. Bins 0 and n/2 are their own mirrors and must not be added
            // twice.
            if (k != 0 && k != windowLength) {
                accRe[n - k] += pr;
                accIm[n - k] -= pi;
            }
        }
        ++windowCount;
    }
    if (windowCount == 0)
        return {};

    fft.transform(accRe, accIm, true);

    // The correlation is circular: a negative lag sits at the end of the inverse transform.
    int bestLag = 0;
    // Starting below any magnitude lets the first lag win at once; the strict comparison then
    // keeps the lowest lag on a tie.
    double best = -1.0;
    double sum = 0.0;
    for (int lag = from; lag <= to; ++lag) {
        const auto index = static_cast<std::size_t>(lag >= 0 ? lag : static_cast<int>(n) + lag);
        const double height = std::abs(accRe[index]);
        if (height > best) {
            best = height;
            bestLag = lag;
        }
        sum += height;
    }
    const double mean = sum / static_cast<double>(to - from + 1);
    const double ratio = mean > 0.0 ? best / mean : 0.0;
    return { bestLag, ratio, windowCount };
}

} // namespace

GccResult gccPhat(std::span<const std::int16_t> target, std::span<const std::int16_t> reference, int maxLag,
    bool gateTarget)
{
    if (maxLag <= 0)
        return {};
    // A maxLag of 5000 gives n = 8192 and a search up to 4095; a maxLag of 3000 stays at 4096 and
    // stops at 2047.
    std::size_t n = 1;
    while (n < static_cast<std::size_t>(maxLag))
        n *= 2;
    n = std::max(n, kMinFftSize);
    const auto searched = static_cast<int>(std::min(static_cast<std::size_t>(maxLag), n / 2 - 1));
    return correlate(target, reference, n, 0, searched, gateTarget);
}

GccResult gccPhat(std::span<const std::int16_t> target, std::span<const std::int16_t> reference,
    LagRange lags, bool gateTarget)
{
    if (lags.from > 0 || lags.to < 0 || lags.from == lags.to)
        return {};
    // Widened before negating, because the lowest int has no positive counterpart in int.
    const auto extent
        = static_cast<std::size_t>(std::max(-static_cast<std::int64_t>(lags.from), std::int64_t { lags.to }));
    std::size_t n = kMinFftSize;
    // Equality must double too: an extent of 2048 needs n = 8192, as windows of 2048 samples only
    // reach lag 2047.
    while (n / 2 <= extent)
        n *= 2;
    return correlate(target, reference, n, lags.from, lags.to, gateTarget);
}

} // namespace mebrix::hybrid
