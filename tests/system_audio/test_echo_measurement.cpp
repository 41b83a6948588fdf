// The echo measurement of the hybrid capture on synthetic 2 s windows: where the time line puts the
// microphone against the system audio differs from start to start, so the echo is looked for on
// both sides of the alignment.
#include "../hybrid/hybrid_signals.h"
#include "system_audio/echo_measurement.h"

#include <QTest>

using mebrix::system_audio::measureEcho;
using namespace hybridtest;

Q_DECLARE_METATYPE(hybridtest::Samples)

class TestEchoMeasurement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsTheEchoWhereverTheAlignmentPutIt_data()
    {
        QTest::addColumn<Samples>("microphone");
        QTest::addColumn<Samples>("system");
        QTest::addColumn<int>("lag"); // -1000000: no delay found
        QTest::addColumn<double>("minShare");
        QTest::addColumn<double>("maxShare");

        const std::size_t window = 32000;
        const auto far = speechLike(window, 0.3, 31);
        const auto room = speechLike(window, 0.15, 32);
        // The microphone hears the far side `delay` samples after the system audio has it on the
        // line (negative: before, when the microphone is placed too late).
        const auto heard = [&](int delay) {
            const auto shift = static_cast<std::size_t>(std::abs(delay));
            if (delay >= 0)
                return std::pair { toSamples(plus(delayed(far, shift, 0.5), room)), toSamples(far) };
            return std::pair { toSamples(plus(delayed(far, 0, 0.5), room)),
                toSamples(delayed(far, shift, 1.0)) };
        };
        const int none = -1000000;
        QTest::newRow("55 ms behind") << heard(880).first << heard(880).second << 880 << 0.5 << 1.0;
        QTest::newRow("on the alignment") << heard(0).first << heard(0).second << 0 << 0.5 << 1.0;
        QTest::newRow("100 ms ahead") << heard(-1600).first << heard(-1600).second << -1600 << 0.4 << 1.0;
        QTest::newRow("240 ms ahead") << heard(-3840).first << heard(-3840).second << -3840 << 0.2 << 1.0;
        QTest::newRow("350 ms behind") << heard(5600).first << heard(5600).second << 5600 << 0.2 << 1.0;
        // Outside the searched range nothing is found: a share of 0 and no delay.
        QTest::newRow("450 ms ahead") << heard(-7200).first << heard(-7200).second << none << 0.0 << 0.0;
        QTest::newRow("no echo") << toSamples(room) << toSamples(far) << none << 0.0 << 0.0;
    }
    void findsTheEchoWhereverTheAlignmentPutIt()
    {
        QFETCH(Samples, microphone);
        QFETCH(Samples, system);
        QFETCH(int, lag);
        QFETCH(double, minShare);
        QFETCH(double, maxShare);
        const auto echo = measureEcho(microphone, system);
        QVERIFY(echo.share);
        QVERIFY2(
            *echo.share >= minShare && *echo.share <= maxShare, qPrintable(QString::number(*echo.share)));
        QCOMPARE(echo.lag.value_or(-1000000), lag);
    }

    void quietOrMissingSystemAudioGivesNoStatement()
    {
        const auto far = toSamples(speechLike(32000, 0.3, 33));
        QVERIFY(!measureEcho(far, toSamples(speechLike(32000, 0.003, 34))).share);
        QVERIFY(!measureEcho(far, {}).share);
        QVERIFY(!measureEcho({}, far).share);
    }
};

QTEST_GUILESS_MAIN(TestEchoMeasurement)
#include "test_echo_measurement.moc"
