#include "hybrid/gcc_phat.h"
#include "hybrid_signals.h"

#include <QTest>

using mebrix::hybrid::gccPhat;
using mebrix::hybrid::GccResult;
using mebrix::hybrid::LagRange;
using namespace hybridtest;

Q_DECLARE_METATYPE(hybridtest::Samples)

class TestGccPhat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsTheDelay_data()
    {
        QTest::addColumn<Samples>("target");
        QTest::addColumn<Samples>("reference");
        QTest::addColumn<int>("lag");
        QTest::addColumn<double>("minRatio");
        QTest::addColumn<int>("windows"); // -1: depends on the pauses

        const std::size_t twoSeconds = 32000;
        const auto noise = whiteNoise(twoSeconds, 0.1, 1);
        // 2 s in windows of 2048 at hops of 1024: 30 windows.
        QTest::newRow("white noise, 30 ms")
            << toSamples(delayed(noise, 480, 1.0)) << toSamples(noise) << 480 << 100.0 << 30;
        QTest::newRow("white noise, no delay") << toSamples(noise) << toSamples(noise) << 0 << 100.0 << 30;
        // Windows of 2048 share only half their samples at a delay of 1024.
        QTest::newRow("white noise, 64 ms")
            << toSamples(delayed(noise, 1024, 1.0)) << toSamples(noise) << 1024 << 50.0 << 30;
        QTest::newRow("white noise, attenuated in room noise")
            << toSamples(plus(delayed(noise, 480, 0.3), whiteNoise(twoSeconds, 0.05, 2))) << toSamples(noise)
            << 480 << 50.0 << 30;

        const auto speech = speechLike(twoSeconds, 0.3, 3);
        QTest::newRow("speech-like, 30 ms")
            << toSamples(delayed(speech, 480, 0.5)) << toSamples(speech) << 480 << 50.0 << -1;
        QTest::newRow("speech-like with local talker")
            << toSamples(plus(delayed(speech, 700, 0.4), speechLike(twoSeconds, 0.2, 4))) << toSamples(speech)
            << 700 << 20.0 << -1;
        const auto tones = plus(sine(twoSeconds, 440.0, 0.1), whiteNoise(twoSeconds, 0.05, 13));
        QTest::newRow("tone over noise, 10 ms")
            << toSamples(delayed(tones, 160, 1.0)) << toSamples(tones) << 160 << 50.0 << 30;
    }
    void findsTheDelay()
    {
        QFETCH(Samples, target);
        QFETCH(Samples, reference);
        QFETCH(int, lag);
        QFETCH(double, minRatio);
        QFETCH(int, windows);
        const GccResult r = gccPhat(target, reference, 3200);
        QCOMPARE(r.lag, lag);
        QVERIFY2(r.peakRatio > minRatio, qPrintable(QString::number(r.peakRatio)));
        if (windows >= 0)
            QCOMPARE(r.windowCount, windows);
        else
            QVERIFY(r.windowCount > 5 && r.windowCount < 30);
    }

    void emptyResult_data()
    {
        QTest::addColumn<Samples>("target");
        QTest::addColumn<Samples>("reference");
        QTest::addColumn<int>("maxLag");

        const auto noise = toSamples(whiteNoise(4000, 0.1, 5));
        QTest::newRow("no lag allowed") << noise << noise << 0;
        QTest::newRow("negative lag") << noise << noise << -5;
        QTest::newRow("shorter than a window")
            << Samples(noise.begin(), noise.begin() + 2047) << noise << 3200;
        QTest::newRow("reference shorter than a window")
            << noise << Samples(noise.begin(), noise.begin() + 2047) << 3200;
        QTest::newRow("empty") << Samples {} << Samples {} << 3200;
        QTest::newRow("silent target") << Samples(4000, 0) << noise << 3200;
        QTest::newRow("silent reference") << noise << Samples(4000, 0) << 3200;
        // A lag beyond 4096 doubles the window; 5000 samples are then too short.
        QTest::newRow("large lag needs longer signals") << noise << noise << 5000;
    }
    void emptyResult()
    {
        QFETCH(Samples, target);
        QFETCH(Samples, reference);
        QFETCH(int, maxLag);
        QCOMPARE(gccPhat(target, reference, maxLag), GccResult {});
    }

    void oneWindowIsEnough()
    {
        const auto noise = whiteNoise(2048, 0.1, 6);
        const GccResult r = gccPhat(toSamples(delayed(noise, 300, 1.0)), toSamples(noise), 3200);
        QCOMPARE(r.windowCount, 1);
        QCOMPARE(r.lag, 300);
    }

    // The reference is silent except for one loud second: windows outside it carry nothing and must
    // not count (with gateTarget off, the target's loudness does not matter).
    void silentReferenceExceptOneSecond()
    {
        const std::size_t total = 64000;
        const std::size_t loudStart = 16384;
        const std::size_t loudEnd = loudStart + 16000;
        auto reference = whiteNoise(total, 0.0005, 7);
        const auto loud = whiteNoise(total, 0.3, 8);
        for (std::size_t i = loudStart; i < loudEnd; ++i)
            reference[i] = loud[i];
        const auto target = plus(delayed(reference, 480, 0.5), whiteNoise(total, 0.02, 9));

        int expected = 0;
        for (std::size_t s = 0; s + 2048 <= total; s += 1024) {
            if (s < loudEnd && s + 2048 > loudStart)
                ++expected;
        }
        QCOMPARE(expected, 17);

        const GccResult r = gccPhat(toSamples(target), toSamples(reference), 3200, false);
        QCOMPARE(r.windowCount, expected);
        QCOMPARE(r.lag, 480);
        QVERIFY(r.peakRatio > 20.0);
    }

    // With the target gate on, windows where the target is quiet are left out as well; a window
    // where the target is all zero never counts (its cross spectrum is zero).
    void targetGate()
    {
        const std::size_t total = 32000;
        const auto reference = whiteNoise(total, 0.1, 10);
        auto target = plus(delayed(reference, 200, 1.0), whiteNoise(total, 0.001, 14));
        for (std::size_t i = 16000; i < total; ++i)
            target[i] *= 0.01;
        const auto x = toSamples(target);
        const auto y = toSamples(reference);
        QCOMPARE(gccPhat(x, y, 3200, false).windowCount, 30);
        const GccResult gated = gccPhat(x, y, 3200, true);
        QCOMPARE(gated.windowCount, 16); // windows starting up to 15,360 reach into the loud half
        QCOMPARE(gated.lag, 200);

        auto silentHalf = target;
        for (std::size_t i = 16000; i < total; ++i)
            silentHalf[i] = 0.0;
        QCOMPARE(gccPhat(toSamples(silentHalf), y, 3200, false).windowCount, 16);
    }

    // maxLag below the window length limits the search: a delay beyond it is not found.
    void searchStopsAtMaxLag()
    {
        const auto noise = whiteNoise(32000, 0.1, 11);
        const auto target = toSamples(delayed(noise, 900, 1.0));
        QCOMPARE(gccPhat(target, toSamples(noise), 1000).lag, 900);
        const GccResult limited = gccPhat(target, toSamples(noise), 800);
        QVERIFY(limited.lag <= 800);
        QVERIFY(limited.peakRatio < 20.0);
    }

    // A window of 2048 cannot see a delay of 2500; a maxLag above 4096 doubles the window and does.
    void largeLagNeedsLongerWindows()
    {
        const auto noise = whiteNoise(48000, 0.1, 12);
        const auto target = toSamples(delayed(noise, 2500, 1.0));
        QVERIFY(gccPhat(target, toSamples(noise), 3200).peakRatio < 20.0);
        const GccResult r = gccPhat(target, toSamples(noise), 6000);
        QCOMPARE(r.lag, 2500);
        QVERIFY(r.peakRatio > 50.0);
        QCOMPARE(r.windowCount, 22); // windows of 4096 at hops of 2048 in 3 s
    }

    // Both sides of zero: a target that leads its reference has a negative lag. The range of the
    // hybrid echo measurement (-250 to 400 ms) over 2 s, as it measures.
    void findsTheDelayOnBothSides_data()
    {
        QTest::addColumn<Samples>("target");
        QTest::addColumn<Samples>("reference");
        QTest::addColumn<int>("lag");
        QTest::addColumn<double>("minRatio");

        const std::size_t twoSeconds = 32000;
        const auto speech = speechLike(twoSeconds, 0.3, 21);
        const auto room = speechLike(twoSeconds, 0.2, 22);
        const auto echo
            = [&](std::size_t delay) { return toSamples(plus(delayed(speech, delay, 0.5), room)); };
        // The reference arrives later than its echo: the target leads.
        const auto early = [&](std::size_t lead) {
            return std::pair { toSamples(plus(speech, room)), toSamples(delayed(speech, lead, 1.0)) };
        };
        QTest::newRow("echo 55 ms behind") << echo(880) << toSamples(speech) << 880 << 20.0;
        QTest::newRow("no delay") << echo(0) << toSamples(speech) << 0 << 20.0;
        QTest::newRow("echo 390 ms behind") << echo(6240) << toSamples(speech) << 6240 << 20.0;
        QTest::newRow("target 5 ms ahead") << early(80).first << early(80).second << -80 << 20.0;
        QTest::newRow("target 200 ms ahead") << early(3200).first << early(3200).second << -3200 << 20.0;
    }
    void findsTheDelayOnBothSides()
    {
        QFETCH(Samples, target);
        QFETCH(Samples, reference);
        QFETCH(int, lag);
        QFETCH(double, minRatio);
        const GccResult r = gccPhat(target, reference, LagRange { -4000, 6400 }, false);
        QCOMPARE(r.lag, lag);
        QVERIFY2(r.peakRatio > minRatio, qPrintable(QString::number(r.peakRatio)));
        // Windows of 8192 (the farthest lag, 6400, needs an FFT of 16384) at hops of 4096 in 2 s.
        QVERIFY(r.windowCount > 0 && r.windowCount <= 6);
    }

    // Delays outside the range are not found, on either side; a range that does not hold zero on
    // its inside is no range.
    void twoSidedRangeLimits_data()
    {
        QTest::addColumn<int>("delay"); // > 0: the target follows
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("found");
        QTest::newRow("inside, behind") << 900 << -800 << 1000 << true;
        QTest::newRow("inside, ahead") << -700 << -800 << 1000 << true;
        QTest::newRow("beyond the far end") << 1100 << -800 << 1000 << false;
        QTest::newRow("beyond the near end") << -900 << -800 << 1000 << false;
        QTest::newRow("only lags behind") << -300 << 0 << 1000 << false;
        QTest::newRow("only lags ahead") << -300 << -1000 << 0 << true;
    }
    void twoSidedRangeLimits()
    {
        QFETCH(int, delay);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, found);
        const auto noise = whiteNoise(32000, 0.1, 23);
        const auto shift = static_cast<std::size_t>(std::abs(delay));
        const Samples target = toSamples(delay >= 0 ? delayed(noise, shift, 1.0) : noise);
        const Samples reference = toSamples(delay >= 0 ? noise : delayed(noise, shift, 1.0));
        const GccResult r = gccPhat(target, reference, LagRange { from, to });
        QVERIFY(r.lag >= from && r.lag <= to);
        QCOMPARE(r.lag == delay && r.peakRatio > 20.0, found);
        if (!found)
            QVERIFY2(r.peakRatio < 20.0, qPrintable(QString::number(r.peakRatio)));
    }

    void twoSidedEmptyResult_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("length");
        QTest::newRow("no lag at all") << 0 << 0 << 32000;
        QTest::newRow("zero not inside") << 100 << 1000 << 32000;
        QTest::newRow("all ahead of zero") << -1000 << -100 << 32000;
        // Lags of 4096 need windows of 8192.
        QTest::newRow("shorter than a window") << -4096 << 100 << 8191;
    }
    void twoSidedEmptyResult()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, length);
        const auto noise = toSamples(whiteNoise(static_cast<std::size_t>(length), 0.1, 24));
        QCOMPARE(gccPhat(noise, noise, LagRange { from, to }), GccResult {});
    }
};

QTEST_GUILESS_MAIN(TestGccPhat)
#include "test_gcc_phat.moc"
