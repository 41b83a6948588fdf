#include "hybrid/fft.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

// Speed-ups over the textbook loop, none of which changes a single rounding step (every butterfly
// does the same multiplications and additions in the same order, and the build forbids fused
// multiply-add contraction, so results are bit for bit those of the plain algorithm):
// - the bit-reversed order is made tile by tile (see below), and the first four stages run on each
//   reordered row of 16 values before it is stored; small sizes use a precomputed list of swaps;
// - the twiddles of each stage sit contiguously, so the inner loop vectorises;
// - two consecutive stages run in one pass over the data (a group of four values goes through
//   both stages in registers), which halves the memory traffic;
// - on x86-64 Linux with GCC the kernel is also compiled for AVX2 and AVX-512 and picked at load
//   time (the same operations on wider registers: same results).
// On this kind of machine a 4096-point transform takes about 1.3 to 2 times as long as FFTW's.

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)                    \
    && !defined(__SANITIZE_ADDRESS__)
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

// Bit reversal by tiles: an index is (a, m, b) with a and b of 4 bits each and m in between, its
// reversal (rev b, rev m, rev a). The 16×16 values with middle m are read row by row (16 contiguous
// values per a) into a buffer and written to the rows of middle rev m, so that both sides touch
// whole cache lines instead of jumping through the arrays. Each written row of 16 values then goes
// through the first four stages (blocks of 2 to 16) while it is still in registers.
constexpr std::size_t kTileBits = 4;
constexpr std::size_t kTile = std::size_t { 1 } << kTileBits;
constexpr std::uint8_t kReverse4[kTile] = { 0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15 };

struct Plan {
    std::size_t n;
    const std::uint32_t* swaps; // small sizes: index pairs to swap
    std::size_t swapCount;
    const std::uint32_t* middles; // tiled sizes: pairs (m, rev m) with m <= rev m
    std::size_t middleCount;
    std::size_t middleBits;
    const double* wr;
    const double* wi;
};

template <bool Inverse>
MEBRIX_INLINE void firstStagesOfRow(double* MEBRIX_RESTRICT re, double* MEBRIX_RESTRICT im,
    const double* MEBRIX_RESTRICT wr, const double* MEBRIX_RESTRICT wi)
{
    for (std::size_t b = 0; b < kTile; b += 4)
        stagePairBlock<Inverse>(re + b, im + b, re + b + 1, im + b + 1, re + b + 2, im + b + 2, re + b + 3,
            im + b + 3, wr + 1, wi + 1, wr + 2, wi + 2, 1);
    stagePairBlock<Inverse>(
        re, im, re + 4, im + 4, re + 8, im + 8, re + 12, im + 12, wr + 4, wi + 4, wr + 8, wi + 8, 4);
}

MEBRIX_INLINE void loadTile(const double* MEBRIX_RESTRICT re, const double* MEBRIX_RESTRICT im,
    double (*MEBRIX_RESTRICT tileRe)[kTile], double (*MEBRIX_RESTRICT tileIm)[kTile], std::size_t middle,
    std::size_t rowShift)
{
    for (std::size_t a = 0; a < kTile; ++a) {
        const std::size_t base = (a << rowShift) | (middle << kTileBits);
        for (std::size_t b = 0; b < kTile; ++b) {
            tileRe[a][b] = re[base + b];
            tileIm[a][b] = im[base + b];
        }
    }
}

template <bool Inverse>
MEBRIX_INLINE void storeTile(double* MEBRIX_RESTRICT re, double* MEBRIX_RESTRICT im,
    const double (*MEBRIX_RESTRICT tileRe)[kTile], const double (*MEBRIX_RESTRICT tileIm)[kTile],
    std::size_t middle, std::size_t rowShift, const double* MEBRIX_RESTRICT wr,
    const double* MEBRIX_RESTRICT wi)
{
    for (std::size_t a = 0; a < kTile; ++a) {
        const std::size_t column = kReverse4[a];
        double rowRe[kTile];
        double rowIm[kTile];
        for (std::size_t b = 0; b < kTile; ++b) {
            rowRe[b] = tileRe[kReverse4[b]][column];
            rowIm[b] = tileIm[kReverse4[b]][column];
        }
        firstStagesOfRow<Inverse>(rowRe, rowIm, wr, wi);
        const std::size_t base = (a << rowShift) | (middle << kTileBits);
        for (std::size_t b = 0; b < kTile; ++b) {
            re[base + b] = rowRe[b];
            im[base + b] = rowIm[b];
        }
    }
}

template <bool Inverse> MEBRIX_INLINE void run(double* re, double* im, const Plan& plan)
{
    const std::size_t n = plan.n;
    const double* wr = plan.wr;
    const double* wi = plan.wi;
    std::size_t h = 1;
    if (plan.middles) {
        const std::size_t rowShift = kTileBits + plan.middleBits;
        double tileRe[2][kTile][kTile];
        double tileIm[2][kTile][kTile];
        for (std::size_t k = 0; k < plan.middleCount; k += 2) {
            const std::size_t m = plan.middles[k];
            const std::size_t mr = plan.middles[k + 1];
            loadTile(re, im, tileRe[0], tileIm[0], m, rowShift);
            if (m != mr)
                loadTile(re, im, tileRe[1], tileIm[1], mr, rowShift);
            storeTile<Inverse>(re, im, tileRe[0], tileIm[0], mr, rowShift, wr, wi);
            if (m != mr)
                storeTile<Inverse>(re, im, tileRe[1], tileIm[1], m, rowShift, wr, wi);
        }
        h = kTile;
    } else {
        for (std::size_t k = 0; k < plan.swapCount; k += 2) {
            const std::uint32_t a = plan.swaps[k];
            const std::uint32_t b = plan.swaps[k + 1];
            const double r = re[a];
            re[a] = re[b];
            re[b] = r;
            const double i = im[a];
            im[a] = im[b];
            im[b] = i;
        }
        // The first pair of stages (h = 1, 2) as its own loop: there the inner loop is too short
        // to vectorise, so the blocks are walked instead.
        if (4 <= n) {
            for (std::size_t b = 0; b < n; b += 4)
                stagePairBlock<Inverse>(re + b, im + b, re + b + 1, im + b + 1, re + b + 2, im + b + 2,
                    re + b + 3, im + b + 3, wr + 1, wi + 1, wr + 2, wi + 2, 1);
            h = 4;
        }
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

MEBRIX_FFT_CLONES void runForward(double* re, double* im, const Plan& plan)
{
    run<false>(re, im, plan);
}

MEBRIX_FFT_CLONES void runInverse(double* re, double* im, const Plan& plan)
{
    run<true>(re, im, plan);
}

std::size_t reverseBits(std::size_t value, std::size_t bits)
{
    std::size_t out = 0;
    for (std::size_t b = 0; b < bits; ++b)
        out |= ((value >> b) & 1u) << (bits - 1 - b);
    return out;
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
    const auto bits = static_cast<std::size_t>(std::countr_zero(n));
    if (bits >= 2 * kTileBits) {
        const std::size_t middleBits = bits - 2 * kTileBits;
        m_middles.reserve(std::size_t { 2 } << middleBits);
        for (std::size_t m = 0; m < (std::size_t { 1 } << middleBits); ++m) {
            const std::size_t mr = reverseBits(m, middleBits);
            if (m <= mr) {
                m_middles.push_back(static_cast<std::uint32_t>(m));
                m_middles.push_back(static_cast<std::uint32_t>(mr));
            }
        }
    } else {
        m_swaps.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = reverseBits(i, bits);
            if (i < j) {
                m_swaps.push_back(static_cast<std::uint32_t>(i));
                m_swaps.push_back(static_cast<std::uint32_t>(j));
            }
        }
    }
}

void Fft::transform(std::span<double> re, std::span<double> im, bool inverse) const
{
    if (re.size() != m_n || im.size() != m_n)
        throw std::invalid_argument("FFT input length differs from the FFT size");
    const auto bits = static_cast<std::size_t>(std::countr_zero(m_n));
    const Plan plan { m_n, m_swaps.data(), m_swaps.size(), m_middles.empty() ? nullptr : m_middles.data(),
        m_middles.size(), bits >= 2 * kTileBits ? bits - 2 * kTileBits : 0, m_stageCos.data(),
        m_stageSin.data() };
    if (inverse)
        runInverse(re.data(), im.data(), plan);
    else
        runForward(re.data(), im.data(), plan);
}

} // namespace mebrix::hybrid
