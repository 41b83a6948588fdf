#include "hybrid/fft.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

// Speed-ups over the textbook loop, none of which changes a single rounding step (every butterfly
// does the same multiplications and additions in the same order, and the build forbids fused
// multiply-add contraction, so results are bit for bit those of the plain algorithm):
// - the bit-reversed order comes from a precomputed list of swaps;
// - the twiddles of each stage sit contiguously, so the inner loop vectorises;
// - two consecutive stages run in one pass over the data (a group of four values goes through
//   both stages in registers), which halves the memory traffic;
// - on x86-64 Linux the kernel is also compiled for AVX2 and AVX-512 and picked at load time.

#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define MEBRIX_FFT_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define MEBRIX_FFT_CLONES
#endif

#if defined(__GNUC__)
#define MEBRIX_INLINE inline __attribute__((always_inline))
#define MEBRIX_RESTRICT __restrict__
#else
#define MEBRIX_INLINE inline
#define MEBRIX_RESTRICT
#endif

namespace mebrix::hybrid {

namespace {

// One stage with half size h (blocks of 2h): a[j + h] = a[j] - w_j a[j + h]; a[j] += w_j a[j + h].
template <bool Inverse>
MEBRIX_INLINE void stageBlock(double* MEBRIX_RESTRICT r0, double* MEBRIX_RESTRICT i0,
    double* MEBRIX_RESTRICT r1, double* MEBRIX_RESTRICT i1, const double* MEBRIX_RESTRICT wr,
    const double* MEBRIX_RESTRICT wi, std::size_t h)
{
    for (std::size_t j = 0; j < h; ++j) {
        const double cr = wr[j];
        const double ci = Inverse ? -wi[j] : wi[j];
        const double tr = cr * r1[j] - ci * i1[j];
        const double ti = cr * i1[j] + ci * r1[j];
        const double ar = r0[j];
        const double ai = i0[j];
        r1[j] = ar - tr;
        i1[j] = ai - ti;
        r0[j] = ar + tr;
        i0[j] = ai + ti;
    }
}

// Stages with half sizes h and 2h on one block of 4h values: the four values j, j+h, j+2h, j+3h
// meet only each other in both stages.
template <bool Inverse>
MEBRIX_INLINE void stagePairBlock(double* MEBRIX_RESTRICT r0, double* MEBRIX_RESTRICT i0,
    double* MEBRIX_RESTRICT r1, double* MEBRIX_RESTRICT i1, double* MEBRIX_RESTRICT r2,
    double* MEBRIX_RESTRICT i2, double* MEBRIX_RESTRICT r3, double* MEBRIX_RESTRICT i3,
    const double* MEBRIX_RESTRICT w1r, const double* MEBRIX_RESTRICT w1i, const double* MEBRIX_RESTRICT w2r,
    const double* MEBRIX_RESTRICT w2i, std::size_t h)
{
    for (std::size_t j = 0; j < h; ++j) {
        // first stage: (0, 1) and (2, 3) with w1_j
        const double c1r = w1r[j];
        const double c1i = Inverse ? -w1i[j] : w1i[j];
        double tr = c1r * r1[j] - c1i * i1[j];
        double ti = c1r * i1[j] + c1i * r1[j];
        const double b1r = r0[j] - tr;
        const double b1i = i0[j] - ti;
        const double b0r = r0[j] + tr;
        const double b0i = i0[j] + ti;
        tr = c1r * r3[j] - c1i * i3[j];
        ti = c1r * i3[j] + c1i * r3[j];
        const double b3r = r2[j] - tr;
        const double b3i = i2[j] - ti;
        const double b2r = r2[j] + tr;
        const double b2i = i2[j] + ti;
        // second stage: (0, 2) with w2_j and (1, 3) with w2_(j+h)
        const double c2r = w2r[j];
        const double c2i = Inverse ? -w2i[j] : w2i[j];
        tr = c2r * b2r - c2i * b2i;
        ti = c2r * b2i + c2i * b2r;
        r2[j] = b0r - tr;
        i2[j] = b0i - ti;
        r0[j] = b0r + tr;
        i0[j] = b0i + ti;
        const double c3r = w2r[j + h];
        const double c3i = Inverse ? -w2i[j + h] : w2i[j + h];
        tr = c3r * b3r - c3i * b3i;
        ti = c3r * b3i + c3i * b3r;
        r3[j] = b1r - tr;
        i3[j] = b1i - ti;
        r1[j] = b1r + tr;
        i1[j] = b1i + ti;
    }
}

template <bool Inverse>
MEBRIX_INLINE void run(double* re, double* im, std::size_t n, const std::uint32_t* swaps,
    std::size_t swapCount, const double* wr, const double* wi)
{
    for (std::size_t k = 0; k < swapCount; k += 2) {
        const std::uint32_t a = swaps[k];
        const std::uint32_t b = swaps[k + 1];
        const double r = re[a];
        re[a] = re[b];
        re[b] = r;
        const double i = im[a];
        im[a] = im[b];
        im[b] = i;
    }
    std::size_t h = 1;
    // The first pair of stages (h = 1, 2) as its own loop: there the inner loop is too short
    // to vectorise, so the blocks are walked instead.
    if (4 <= n) {
        for (std::size_t b = 0; b < n; b += 4)
            stagePairBlock<Inverse>(re + b, im + b, re + b + 1, im + b + 1, re + b + 2, im + b + 2,
                re + b + 3, im + b + 3, wr + 1, wi + 1, wr + 2, wi + 2, 1);
        h = 4;
    }
    for (; 4 * h <= n; h *= 4) {
        for (std::size_t b = 0; b < n; b += 4 * h)
            stagePairBlock<Inverse>(re + b, im + b, re + b + h, im + b + h, re + b + 2 * h, im + b + 2 * h,
                re + b + 3 * h, im + b + 3 * h, wr + h, wi + h, wr + 2 * h, wi + 2 * h, h);
    }
    if (2 * h == n)
        stageBlock<Inverse>(re, im, re + h, im + h, wr + h, wi + h, h);
    if (Inverse) {
        // Dividing by a power of two and multiplying by its reciprocal round identically.
        const double scale = 1.0 / static_cast<double>(n);
        for (std::size_t k = 0; k < n; ++k) {
            re[k] *= scale;
            im[k] *= scale;
        }
    }
}

MEBRIX_FFT_CLONES void runForward(double* re, double* im, std::size_t n, const std::uint32_t* swaps,
    std::size_t swapCount, const double* wr, const double* wi)
{
    run<false>(re, im, n, swaps, swapCount, wr, wi);
}

MEBRIX_FFT_CLONES void runInverse(double* re, double* im, std::size_t n, const std::uint32_t* swaps,
    std::size_t swapCount, const double* wr, const double* wi)
{
    run<true>(re, im, n, swaps, swapCount, wr, wi);
}

} // namespace

Fft::Fft(std::size_t n)
    : m_n(n)
{
    if (n == 0 || !std::has_single_bit(n) || n > (std::size_t { 1 } << 31))
        throw std::invalid_argument("FFT size must be a power of two");
    const std::size_t half = n / 2;
    m_cos.resize(half);
    m_sin.resize(half);
    for (std::size_t k = 0; k < half; ++k) {
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        m_cos[k] = std::cos(angle);
        m_sin[k] = std::sin(angle);
    }
    m_stageCos.assign(n, 0.0);
    m_stageSin.assign(n, 0.0);
    for (std::size_t h = 1; h < n; h *= 2) {
        const std::size_t stride = n / (2 * h);
        for (std::size_t j = 0; j < h; ++j) {
            m_stageCos[h + j] = m_cos[stride * j];
            m_stageSin[h + j] = m_sin[stride * j];
        }
    }
    const int bits = std::countr_zero(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = 0;
        for (int b = 0; b < bits; ++b)
            j |= ((i >> b) & 1u) << (bits - 1 - b);
        if (i < j) {
            m_swaps.push_back(static_cast<std::uint32_t>(i));
            m_swaps.push_back(static_cast<std::uint32_t>(j));
        }
    }
}

void Fft::transform(std::span<double> re, std::span<double> im, bool inverse) const
{
    if (re.size() != m_n || im.size() != m_n)
        throw std::invalid_argument("FFT input length differs from the FFT size");
    if (inverse)
        runInverse(
            re.data(), im.data(), m_n, m_swaps.data(), m_swaps.size(), m_stageCos.data(), m_stageSin.data());
    else
        runForward(
            re.data(), im.data(), m_n, m_swaps.data(), m_swaps.size(), m_stageCos.data(), m_stageSin.data());
}

} // namespace mebrix::hybrid
