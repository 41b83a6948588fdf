// Recorded speech (espeak-ng, resampled by sox) played "through a room": the microphone hears it
// delayed, attenuated, with reflections, room noise and sometimes a local talker. The delay search and
// the echo share must see through that, window by window as the hybrid capture calls them.

#include "hybrid/echo_share.h"
#include "hybrid/gcc_phat.h"
#include "hybrid/signal_level.h"
#include "hybrid_signals.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QFile>

using namespace mebrix::hybrid;
using namespace hybridtest;

namespace {

// Speaks the text into 16 kHz mono int16 samples; empty on failure.
Samples speak(const QString& dir, const QString& voice, const QString& text)
{
    const QString wav = dir + u"/speech-"_qs + voice + u".wav"_qs;
    const QString raw = dir + u"/speech-"_qs + voice + u".raw"_qs;
    if (QProcess::execute(u"espeak-ng"_qs, { u"-v"_qs, voice, u"-s"_qs, u"160"_qs, u"-w"_qs, wav, text })
        != 0)
        return {};
    if (QProcess::execute(u"sox"_qs,
            { wav, u"-r"_qs, u"16000"_qs, u"-c"_qs, u"1"_qs, u"-b"_qs, u"16"_qs, u"-e"_qs,
                u"signed-integer"_qs, u"-t"_qs, u"raw"_qs, raw })
        != 0)
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    Samples out(static_cast<std::size_t>(bytes.size() / 2));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto lo = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i)]);
        const auto hi = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i + 1)]);
        out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    return out;
}

std::vector<double> toValues(const Samples& samples, std::size_t length)
{
    std::vector<double> out(length, 0.0);
    for (std::size_t i = 0; i < length && i < samples.size(); ++i)
        out[i] = samples[i] / 32768.0;
    return out;
}

} // namespace

class TestRoomSpeech : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    Samples m_farSide;
    Samples m_localTalker;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(
            !QStandardPaths::findExecutable(u"espeak-ng"_qs).isEmpty(), "espeak-ng is a test dependency");
        QVERIFY2(!QStandardPaths::findExecutable(u"sox"_qs).isEmpty(), "sox is a test dependency");
        QVERIFY(m_dir.isValid());
        m_farSide = speak(m_dir.path(), u"de"_qs,
            u"Guten Morgen zusammen. Wir besprechen heute den Stand des Projekts und die nächsten Schritte "
            u"für das Quartal. Bitte schicken Sie mir Ihre Zahlen bis Freitag."_qs);
        m_localTalker = speak(m_dir.path(), u"en-us"_qs,
            u"Thanks, I can hear you well. Let me share my screen and walk through the budget for the "
            u"second quarter, then we can discuss the open items."_qs);
        QVERIFY(m_farSide.size() > 6 * 16000);
        QVERIFY(m_localTalker.size() > 6 * 16000);
    }

    void delayThroughTheRoom_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<double>("localGain");
        QTest::newRow("10 ms, far side only") << 160 << 0.0;
        QTest::newRow("30 ms, far side only") << 480 << 0.0;
        QTest::newRow("75 ms, far side only") << 1200 << 0.0;
        QTest::newRow("30 ms, local talker too") << 480 << 0.5;
        QTest::newRow("50 ms, loud local talker") << 800 << 1.0;
    }
    void delayThroughTheRoom()
    {
        QFETCH(int, delay);
        QFETCH(double, localGain);
        const std::size_t length = 6 * 16000;
        const auto far = toValues(m_farSide, length);
        const auto d = static_cast<std::size_t>(delay);
        // The loudspeaker's sound arrives attenuated, with an early and a late reflection.
        auto microphone = plus(delayed(far, d, 0.35), delayed(far, d + 45, 0.12));
        microphone = plus(microphone, delayed(far, d + 230, 0.05));
        microphone = plus(microphone, whiteNoise(length, 0.003, 51));
        microphone = plus(microphone, delayed(toValues(m_localTalker, length), 0, localGain));
        const Samples mic = toSamples(microphone);
        const Samples system(m_farSide.begin(), m_farSide.begin() + static_cast<std::ptrdiff_t>(length));

        const GccResult whole = gccPhat(mic, system, 3200, false);
        QCOMPARE(whole.lag, delay);
        QVERIFY2(whole.peakRatio > 20.0, qPrintable(QString::number(whole.peakRatio)));

        // As the hybrid capture measures: 2 s windows.
        int measured = 0;
        for (std::size_t start = 0; start + 32000 <= length; start += 32000) {
            const auto micWindow = std::span(mic).subspan(start, 32000);
            const auto systemWindow = std::span(system).subspan(start, 32000);
            const GccResult r = gccPhat(micWindow, systemWindow, 3200, false);
            QCOMPARE(r.lag, delay);
            QVERIFY2(r.peakRatio >= 20.0, qPrintable(QString::number(r.peakRatio)));
            const std::optional<double> share = measureEchoShare(micWindow, systemWindow);
            QVERIFY(share.has_value());
            // Without a local talker the direct path carries most of the microphone's energy
            // (0.35² against 0.12² + 0.05² of reflections at other lags); a talker lowers it.
            if (localGain == 0.0)
                QVERIFY2(*share > 0.75, qPrintable(QString::number(*share)));
            else
                QVERIFY2(*share > 0.01 && *share < 0.6, qPrintable(QString::number(*share)));
            ++measured;
        }
        QCOMPARE(measured, 3);
    }

    // Headphones: the microphone hears only the local talker; no echo is reported.
    void headphonesGiveNoEcho()
    {
        const std::size_t length = 6 * 16000;
        const Samples mic = toSamples(plus(toValues(m_localTalker, length), whiteNoise(length, 0.003, 52)));
        for (std::size_t start = 0; start + 32000 <= length; start += 32000) {
            const std::optional<double> share = measureEchoShare(
                std::span(mic).subspan(start, 32000), std::span(m_farSide).subspan(start, 32000));
            QVERIFY(share.has_value());
            QVERIFY2(*share < 0.02, qPrintable(QString::number(*share)));
        }
    }
};

QTEST_GUILESS_MAIN(TestRoomSpeech)
#include "test_room_speech.moc"
