#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mebrix::hybrid {

// Fixed-size complex FFT, iterative radix 2 with decimation in time, on split real/imaginary arrays
// of float64. The inverse divides by n. Building the tables costs far more than one transform, so
// keep an instance for as long as the size stays the same. transform() is const and thread-safe.
class Fft {
public:
    // n must be a power of two (1, 2, 4, …); anything else throws std::invalid_argument.
    explicit Fft(std::size_t n);

    std::size_t size() const { return m_n; }

    // Entry k is cos(-2πk/n) and sin(-2πk/n), n/2 entries each.
    std::span<const double> cosTable() const { return m_cos; }
    std::span<const double> sinTable() const { return m_sin; }

    // Transforms re and im (n values each) in place; throws std::invalid_argument on another length.
    void transform(std::span<double> re, std::span<double> im, bool inverse = false) const;

private:
    std::size_t m_n = 0;
    std::vector<double> m_cos;
    std::vector<double> m_sin;
    // Same twiddles as the tables, laid out per stage so that the inner loops read them
    // contiguously: the stage with half size h keeps its h factors at [h, 2h).
    std::vector<double> m_stageCos;
    std::vector<double> m_stageSin;
    // Bit-reversed order: below 256 values the index pairs (i, j), i < j, to swap; from 256 on the
    // pairs of tile middles (m, reversed m), m <= reversed m (see fft.cpp).
    std::vector<std::uint32_t> m_swaps;
    std::vector<std::uint32_t> m_middles;
};

} // namespace mebrix::hybrid
