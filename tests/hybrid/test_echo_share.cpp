/*
 * Checks how much of a microphone signal's energy is attributed to an echo of a reference signal,
 * once at a given lag and once with the lag left to the measuring function. Qt Test pairs each
 * test slot with the slot of the same name plus `_data` and runs it once per row. The rows mix
 * synthetic signals of known level, so the expected share follows from squared levels: echo power
 * divided by total power. Fixed seeds make the tight tolerances repeatable.
 */
#include "hybrid/echo_share.h"
#include "hybrid/signal_level.h"
#include "hybrid_signals.h"

#include <QTest>

using mebrix::hybrid::echoShare;
using mebrix::hybrid::measureEchoShare;
using mebrix::hybrid::signalLevel;
using namespace hybridtest;

// addColumn and QFETCH pass values through Qt's meta-type system, which has to know the vector
// type. The macro specialises a Qt template, so it must stay outside any namespace and ahead of
// the first use.
Q_DECLARE_METATYPE(hybridtest::Samples)

class TestEchoShare : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void share_data()
    {
        QTest::addColumn<Samples>("target");
        QTest::addColumn<Samples>("reference");
        QTest::addColumn<int>("lag");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("tolerance");

        const auto noise = whiteNoise(32000, 0.1, 21);
        const auto other = whiteNoise(32000, 0.1, 22);
        QTest::newRow("itself") << toSamples(noise) << toSamples(noise) << 0 << 1.0 << 0.0;
        QTest::newRow("itself, scaled")
            << toSamples(delayed(noise, 0, 0.25)) << toSamples(noise) << 0 << 1.0 << 1e-4;
        // Over 32000 samples, chance correlation of white noise is around 1/sqrt(32000), about
        // 0.0056; squared to an energy share that is about 3e-5, well inside the tolerance of
        // 1e-3.
        QTest::newRow("independent noise") << toSamples(other) << toSamples(noise) << 0 << 0.0 << 1e-3;
        // Echo and local sound of equal power: half the energy is echo.
        const auto halfEcho = plus(delayed(noise, 100, 0.5), whiteNoise(32000, 0.05, 23));
        // Both parts have level 0.05, so the share is 0.0025 / (0.0025 + 0.0025) = 0.5, and the
        // lag equals the delay of 100.
        QTest::newRow("half echo at its lag")
            << toSamples(halfEcho) << toSamples(noise) << 100 << 0.5 << 0.03;
        QTest::newRow("half echo at a wrong lag")
            << toSamples(halfEcho) << toSamples(noise) << 0 << 0.0 << 1e-3;
        QTest::newRow("negative lag") << toSamples(noise) << toSamples(noise) << -1 << 0.0 << 0.0;
        // 32000 is the target's length, so no samples overlap at this lag.
        QTest::newRow("lag beyond the target") << toSamples(noise) << toSamples(noise) << 32000 << 0.0 << 0.0;
        QTest::newRow("silent reference") << toSamples(noise) << Samples(32000, 0) << 0 << 0.0 << 0.0;
        QTest::newRow("silent target") << Samples(32000, 0) << toSamples(noise) << 0 << 0.0 << 0.0;
        QTest::newRow("empty") << Samples {} << Samples {} << 0 << 0.0 << 0.0;
        // An inverted echo is still echo.
        QTest::newRow("inverted") << toSamples(delayed(noise, 0, -0.5)) << toSamples(noise) << 0 << 1.0
                                  << 1e-4;
    }
    void share()
    {
        QFETCH(Samples, target);
        QFETCH(Samples, reference);
        QFETCH(int, lag);
        QFETCH(double, expected);
        QFETCH(double, tolerance);
        const double share = echoShare(target, reference, lag);
        // A NaN fails this check too, because both comparisons are false for it.
        QVERIFY2(share >= 0.0 && share <= 1.0, qPrintable(QString::number(share)));
        QVERIFY2(std::abs(share - expected) <= tolerance, qPrintable(QString::number(share, 'g', 17)));
    }

    // `present` says whether a result is expected at all; where it is false, measure() does not
    // use `expected` and `tolerance`.
    void measure_data()
    {
        QTest::addColumn<Samples>("microphone");
        QTest::addColumn<Samples>("system");
        QTest::addColumn<bool>("present");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("tolerance");

        const std::size_t window = 32000;
        const auto system = whiteNoise(window, 0.1, 31);
        const auto room = whiteNoise(window, 0.02, 32);
        QTest::newRow("empty microphone") << Samples {} << toSamples(system) << false << 0.0 << 0.0;
        QTest::newRow("empty system") << toSamples(room) << Samples {} << false << 0.0 << 0.0;

        // Quiet system audio: no statement, even though the microphone holds its echo.
        const auto quiet = whiteNoise(window, 0.004, 33);
        // This row and the next lie on either side of a system level of 0.005: below it no value
        // may come back, above it a pure delayed copy must give a share near 1.
        QTest::newRow("system at level 0.004")
            << toSamples(plus(delayed(quiet, 480, 1.0), room)) << toSamples(quiet) << false << 0.0 << 0.0;
        const auto justLoudEnough = whiteNoise(window, 0.0055, 34);
        QTest::newRow("system at level 0.0055") << toSamples(delayed(justLoudEnough, 480, 1.0))
                                                << toSamples(justLoudEnough) << true << 1.0 << 0.02;

        // Echo at level 0.2 against room noise 0.02 and a local talker at 0.1: share 0.04 / 0.0504.
        const auto local = plus(room, whiteNoise(window, 0.1, 35));
        QTest::newRow("speakers: mostly echo") << toSamples(plus(delayed(system, 480, 2.0), local))
                                               << toSamples(system) << true << 0.04 / 0.0504 << 0.03;
        // Echo at level 0.02, 14 dB below the rest: still found, share 0.0004 / 0.0108.
        QTest::newRow("speakers: faint echo") << toSamples(plus(delayed(system, 480, 0.2), local))
                                              << toSamples(system) << true << 0.0004 / 0.0108 << 0.01;
        // Headphones: the microphone hears nothing of the system audio.
        QTest::newRow("headphones: no echo")
            << toSamples(plus(room, whiteNoise(window, 0.1, 36))) << toSamples(system) << true << 0.0 << 0.0;
        // A shorter system list than one analysis window: no delay found, so no echo.
        const Samples systemSamples = toSamples(system);
        // `present` is true here although no echo can be found: the system audio is loud enough
        // for a statement, and that statement is 0.
        QTest::newRow("system shorter than a window")
            << toSamples(room) << Samples(systemSamples.begin(), systemSamples.begin() + 1000) << true << 0.0
            << 0.0;
    }
    void measure()
    {
        QFETCH(Samples, microphone);
        QFETCH(Samples, system);
        QFETCH(bool, present);
        QFETCH(double, expected);
        QFETCH(double, tolerance);
        // Confirms that the quiet signal really lies below 0.005 without being near silence. The
        // check is tied to the row's name, so renaming the row would silently skip it.
        if (QByteArray(QTest::currentDataTag()) == "system at level 0.004")
            QVERIFY(signalLevel(system) < 0.005 && signalLevel(system) > 0.0035);
        const std::optional<double> share = measureEchoShare(microphone, system);
        // QCOMPARE leaves the function on a mismatch, so the dereference below is reached only
        // when a value exists.
        QCOMPARE(share.has_value(), present);
        if (present)
            QVERIFY2(std::abs(*share - expected) <= tolerance, qPrintable(QString::number(*share, 'g', 17)));
    }
};

QTEST_GUILESS_MAIN(TestEchoShare)
#include "test_echo_share.moc"
