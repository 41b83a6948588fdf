/*
 * Tests the FFT class from three sides: against FFTW within a tolerance, against a simple radix-2
 * loop bit for bit, and against results known by calculation. Transforms overwrite their input, so
 * the tests keep the random input and hand out copies. FFTW shows that the result is
 * mathematically right, while the simple loop pins down the exact rounding. Further tests cover
 * the round trip, the twiddle tables and the rejection of unusable sizes.
 */
#include "hybrid/fft.h"
#include "hybrid_signals.h"

#include <QTest>

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

using mebrix::hybrid::Fft;

namespace {

// The textbook loop, written out plainly. The optimised transform must give the same numbers.
void plainTransform(std::vector<double>& re, std::vector<double>& im, bool inverse)
{
    // n must be a power of two, since the reordering and the doubling block sizes rely on it. For
    // n = 1 the tables are empty and the loops do nothing, so the value comes back unchanged.
    const std::size_t n = re.size();
    std::vector<double> cosTable(n / 2), sinTable(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        cosTable[k] = std::cos(angle);
        sinTable[k] = std::sin(angle);
    }
    // Bit-reversal reordering: j is i with its bits mirrored, counted up by carrying from the top
    // bit downwards. For n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j exchanges
    // each pair once; without that test the second visit would undo the swap.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // Each stage joins pairs of finished blocks of s/2 values into blocks of s. The one table
    // serves all stages by stepping through it: for n = 8 the strides are 4, 2 and 1, and the
    // largest index is 3.
    for (std::size_t s = 2; s <= n; s *= 2) {
        const std::size_t stride = n / s;
        for (std::size_t b = 0; b < n; b += s) {
            for (std::size_t j = 0; j < s / 2; ++j) {
                const double wr = cosTable[stride * j];
                // The inverse uses the conjugate twiddle, which only flips the sign of the sine.
                const double wi = inverse ? -sinTable[stride * j] : sinTable[stride * j];
                const std::size_t lo = b + j;
                const std::size_t hi = b + j + s / 2;
                // sameNumbersAsPlainLoop() compares results exactly, so even an algebraically
                // equal rewrite of these lines can make it fail.
                const double tr = wr * re[hi] - wi * im[hi];
                const double ti = wr * im[hi] + wi * re[hi];
                // The upper value is written first because both results need the old lower value.
                re[hi] = re[lo] - tr;
                im[hi] = im[lo] - ti;
                re[lo] = re[lo] + tr;
                im[lo] = im[lo] + ti;
            }
        }
    }
    // Dividing by n here makes a forward and an inverse pass together return the input.
    if (inverse) {
        for (std::size_t k = 0; k < n; ++k) {
            re[k] /= static_cast<double>(n);
            im[k] /= static_cast<double>(n);
        }
    }
}

// Real and imaginary parts in separate vectors of equal length, the form in which transform()
// takes them.
struct Signal {
    std::vector<double> re;
    std::vector<double> im;
};

Signal randomSignal(std::size_t n, std::uint32_t seed)
{
    hybridtest::Noise noise(seed);
    Signal s { std::vector<double>(n), std::vector<double>(n) };
    for (std::size_t k = 0; k < n; ++k) {
        s.re[k] = noise.gaussian();
        s.im[k] = noise.gaussian();
    }
    return s;
}

// max |a - b| / max |b| over the complex values.
double relativeError(const Signal& a, const Signal& b)
{
    // `b` is the reference: its largest magnitude sets the scale, so it must not be all zeros.
    // Dividing by that one maximum, not bin by bin, keeps bins near zero from inflating the error.
    double worst = 0.0;
    double scale = 0.0;
    for (std::size_t k = 0; k < a.re.size(); ++k) {
        worst = std::max(worst, std::abs(std::complex(a.re[k] - b.re[k], a.im[k] - b.im[k])));
        scale = std::max(scale, std::abs(std::complex(b.re[k], b.im[k])));
    }
    return worst / scale;
}

Signal fftwTransform(const Signal& in, bool inverse)
{
    const auto n = static_cast<int>(in.re.size());
    auto* buffer = fftw_alloc_complex(static_cast<std::size_t>(n));
    // The plan works in place and is made before the buffer is filled, because planning may
    // overwrite the arrays with flags other than FFTW_ESTIMATE.
    fftw_plan plan
        = fftw_plan_dft_1d(n, buffer, buffer, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
    for (int k = 0; k < n; ++k) {
        buffer[k][0] = in.re[static_cast<std::size_t>(k)];
        buffer[k][1] = in.im[static_cast<std::size_t>(k)];
    }
    fftw_execute(plan);
    Signal out { std::vector<double>(in.re.size()), std::vector<double>(in.re.size()) };
    // FFTW leaves its inverse unscaled, so 1/n is applied here to match the class under test.
    const double scale = inverse ? 1.0 / n : 1.0;
    for (int k = 0; k < n; ++k) {
        out.re[static_cast<std::size_t>(k)] = buffer[k][0] * scale;
        out.im[static_cast<std::size_t>(k)] = buffer[k][1] * scale;
    }
    fftw_destroy_plan(plan);
    fftw_free(buffer);
    return out;
}

} // namespace

class TestFft : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesFftw_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("inverse");
        for (int n = 8; n <= 65536; n *= 2) {
            QTest::addRow("forward %d", n) << n << false;
            QTest::addRow("inverse %d", n) << n << true;
        }
    }
    void matchesFftw()
    {
        QFETCH(int, n);
        QFETCH(bool, inverse);
        // The seed varies with n, so each size gets its own data, while both directions of one
        // size share the same input.
        const Signal input = randomSignal(static_cast<std::size_t>(n), 1234u + static_cast<std::uint32_t>(n));
        Signal ours = input;
        Fft(static_cast<std::size_t>(n)).transform(ours.re, ours.im, inverse);
        const double error = relativeError(ours, fftwTransform(input, inverse));
        QVERIFY2(error < 1e-9, qPrintable(QString::number(error)));
    }

    // Twiddle layout, stage fusion and vectorisation must not change a single rounding step.
    void sameNumbersAsPlainLoop_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("inverse");
        // Starts at 1, unlike the FFTW comparison, so that the smallest sizes are covered too: 17
        // sizes in two directions.
        for (int n = 1; n <= 65536; n *= 2) {
            QTest::addRow("forward %d", n) << n << false;
            QTest::addRow("inverse %d", n) << n << true;
        }
    }
    void sameNumbersAsPlainLoop()
    {
        QFETCH(int, n);
        QFETCH(bool, inverse);
        const Signal input = randomSignal(static_cast<std::size_t>(n), 99u);
        Signal ours = input;
        Signal plain = input;
        Fft(static_cast<std::size_t>(n)).transform(ours.re, ours.im, inverse);
        plainTransform(plain.re, plain.im, inverse);
        // Deliberately exact, without a tolerance: a difference in the last bit fails, and so does
        // a NaN. The message prints 17 digits, enough to tell any two doubles apart.
        for (std::size_t k = 0; k < ours.re.size(); ++k) {
            if (ours.re[k] != plain.re[k] || ours.im[k] != plain.im[k])
                QFAIL(qPrintable(QStringLiteral("bin %1 differs: %2%3i vs %4%5i")
                                     .arg(k)
                                     .arg(ours.re[k], 0, 'g', 17)
                                     .arg(ours.im[k], 0, 'g', 17)
                                     .arg(plain.re[k], 0, 'g', 17)
                                     .arg(plain.im[k], 0, 'g', 17)));
        }
    }

    void roundTripRestoresInput()
    {
        const Signal input = randomSignal(4096, 7);
        Signal s = input;
        // One const object serves both directions. The inverse call must already include the
        // division by n, or the result would be 4096 times too large.
        const Fft fft(4096);
        fft.transform(s.re, s.im);
        fft.transform(s.re, s.im, true);
        QVERIFY(relativeError(s, input) < 1e-14);
    }

    void unitImpulseAndSine()
    {
        // A cosine at bin 5 of n = 64 lands in bins 5 and 59 with height n/2.
        const std::size_t n = 64;
        std::vector<double> re(n), im(n, 0.0);
        for (std::size_t k = 0; k < n; ++k)
            re[k] = std::cos(2.0 * std::numbers::pi * 5.0 * static_cast<double>(k) / n);
        Fft(n).transform(re, im);
        for (std::size_t k = 0; k < n; ++k) {
            // Bin 59 is the mirror of bin 5 (64 - 5), since a real cosine splits evenly between
            // the positive and negative frequency.
            const double expected = (k == 5 || k == 59) ? 32.0 : 0.0;
            QVERIFY2(std::abs(re[k] - expected) < 1e-12 && std::abs(im[k]) < 1e-12,
                qPrintable(QString::number(k)));
        }
    }

    void tablesHoldTheTwiddles()
    {
        const Fft fft(16);
        QCOMPARE(fft.size(), std::size_t(16));
        QCOMPARE(fft.cosTable().size(), std::size_t(8));
        QCOMPARE(fft.sinTable().size(), std::size_t(8));
        QCOMPARE(fft.cosTable()[0], 1.0);
        // Entry k belongs to the angle -2 pi k / 16, so entry 4 is -pi/2 and entry 2 is -pi/4. The
        // cosine of entry 4 should be 0, where QCOMPARE's relative comparison does not help, hence
        // the absolute limit.
        QVERIFY(std::abs(fft.cosTable()[4]) < 1e-15);
        QCOMPARE(fft.sinTable()[4], -1.0);
        QVERIFY(std::abs(fft.sinTable()[2] + std::sqrt(0.5)) < 1e-15);
    }

    void rejectsBadSizes()
    {
        // 0 and 12 are not powers of two, so the constructor has to throw. Below, the size itself
        // is valid but `re` is shorter than 8, which transform() must refuse.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Fft(0));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Fft(12));
        const Fft fft(8);
        std::vector<double> re(4), im(8);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, fft.transform(re, im));
    }
};

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFft)
#include "test_fft.moc"
