/*
 * Checks the mixer's arithmetic: levelling of each input, the gain that fades the system audio in
 * and out, summing, soft limiting and conversion to 16 bits. A mixer carries its smoothed levels
 * and the system gain from one mix call to the next, so each test builds its own. Tests of settled
 * levels feed the same chunk many times, while others rely on the first call, where a smoothed
 * level has covered only a fifth of the way from zero. Expected values are worked out by hand from
 * the gain limits, the knee and the glide length.
 */
#include "hybrid/hybrid_mixer.h"
#include "hybrid_signals.h"

#include <QTest>

using mebrix::hybrid::HybridMixer;
using mebrix::hybrid::HybridMode;
using namespace hybridtest;

Q_DECLARE_METATYPE(hybridtest::Samples)

class TestHybridMixer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Up to 0.9 the value passes unchanged; beyond it the excess e gives 0.9 + 0.1 · (1 - 1 / (1 +
    // 4e)), with the sign kept. For 2.0, e is 1.1 and the divisor 5.4, so the result is about
    // 0.981.
    void softLimit_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("quiet passes") << 0.5 << 0.5;
        QTest::newRow("just below the knee") << 0.8999 << 0.8999;
        QTest::newRow("at the knee") << 0.9 << 0.9;
        QTest::newRow("0.95") << 0.95 << 0.9 + 0.1 * (1.0 - 1.0 / 1.2);
        QTest::newRow("-0.95") << -0.95 << -(0.9 + 0.1 * (1.0 - 1.0 / 1.2));
        QTest::newRow("2.0") << 2.0 << 0.9 + 0.1 * (1.0 - 1.0 / 5.4);
        QTest::newRow("far beyond") << -1e6 << -(0.9 + 0.1 * (1.0 - 1.0 / (1.0 + 4.0 * (1e6 - 0.9))));
    }
    void softLimit()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(HybridMixer::softLimit(in), out);
        // The limit stays strictly below 1 even for huge sums, so scaling by 32767 cannot leave
        // the 16-bit range.
        QVERIFY(std::abs(HybridMixer::softLimit(in)) < 1.0);
    }

    // A sum of 0.95 comes out of the mixer at about 0.9167 of full scale.
    void limiterInTheMix()
    {
        HybridMixer mixer;
        mixer.jumpTo(HybridMode::mixed);
        // One loud system sample in a long, otherwise silent list keeps the smoothed system level
        // below 0.002, so it is neither boosted nor cut.
        Samples system(10000, 0);
        // The level covers the whole list, not just the one sample mixed: 0.95 / √10000 = 0.0095,
        // smoothed to 0.0019 on the first call.
        system[0] = 31130; // 0.95 of full scale
        const Samples out = mixer.mix(Samples { 0 }, system);
        QCOMPARE(out.size(), std::size_t(1));
        QVERIFY2(std::abs(out[0] / 32767.0 - 0.9167) < 2e-4, qPrintable(QString::number(out[0])));
    }

    void microphoneSettlesAtTargetLevel()
    {
        HybridMixer mixer;
        // 1600 samples at 16 kHz hold exactly 44 periods of 440 Hz, so the level is the amplitude
        // divided by √2, without a partial period to disturb it.
        const Samples chunk = toSamples(sine(1600, 440.0, 0.5 * std::sqrt(2.0)));
        QVERIFY(std::abs(rms(chunk) - 0.5) < 1e-3);
        Samples out;
        // Each call closes a fifth of the remaining gap; after 50 calls about 0.8^50, or 0.00001
        // of it, is left.
        for (int i = 0; i < 50; ++i)
            out = mixer.mix(chunk, {});
        QVERIFY(std::abs(mixer.microphoneLevel() - 0.5) < 1e-3);
        QCOMPARE(mixer.systemLevel(), 0.0);
        QVERIFY2(std::abs(rms(out) / rms(chunk) - 0.25) < 1e-3,
            qPrintable(QString::number(rms(out) / rms(chunk))));
        QVERIFY(std::abs(rms(out) - 0.125) < 1e-3);
    }

    // The factor is 0.125 / level, held between 0.25 and 4, and 1 for levels under 0.002. A level
    // of 0.05 gets 2.5; 0.01 would need 12.5 and gets 4.
    void leveling_data()
    {
        QTest::addColumn<double>("micLevel");
        QTest::addColumn<double>("outLevel");
        QTest::newRow("loud microphone cut by 4 at most") << 0.9 << 0.9 * 0.25;
        QTest::newRow("quiet microphone raised to the target") << 0.05 << 0.125;
        QTest::newRow("very quiet microphone raised by 4 at most") << 0.01 << 0.04;
        QTest::newRow("near silence left alone") << 0.0015 << 0.0015;
    }
    void leveling()
    {
        QFETCH(double, micLevel);
        QFETCH(double, outLevel);
        HybridMixer mixer;
        // A 400 Hz square wave: its level is exactly its amplitude.
        Samples chunk(1600);
        for (std::size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = toSample((i / 20) % 2 ? -micLevel : micLevel);
        Samples out;
        for (int i = 0; i < 60; ++i)
            out = mixer.mix(chunk, {});
        QVERIFY2(std::abs(rms(out) / outLevel - 1.0) < 0.02, qPrintable(QString::number(rms(out))));
    }

    // The system audio is levelled on its own and added to the microphone.
    void systemIsLeveledAndAdded()
    {
        HybridMixer mixer;
        mixer.jumpTo(HybridMode::mixed);
        // Different seeds keep the two noises independent, so their powers add; identical signals
        // would add up to 0.25 instead. The factors here are 0.5 and 2.
        const Samples mic = toSamples(whiteNoise(1600, 0.25, 42));
        const Samples system = toSamples(whiteNoise(1600, 0.0625, 43));
        Samples out;
        for (int i = 0; i < 60; ++i)
            out = mixer.mix(mic, system);
        QVERIFY(std::abs(mixer.systemLevel() - rms(system)) < 1e-4);
        // Both at 0.125 and independent: the sum has level 0.125·√2.
        QVERIFY2(std::abs(rms(out) - 0.125 * std::sqrt(2.0)) < 0.005, qPrintable(QString::number(rms(out))));
    }

    void systemGainByMode_data()
    {
        QTest::addColumn<bool>("jump");
        QTest::addColumn<HybridMode>("mode");
        QTest::addColumn<bool>("systemHeard");
        QTest::newRow("new mixer: system silent") << false << HybridMode::micOnly << false;
        QTest::newRow("jump to mixed") << true << HybridMode::mixed << true;
        QTest::newRow("jump to micOnly") << true << HybridMode::micOnly << false;
    }
    void systemGainByMode()
    {
        QFETCH(bool, jump);
        QFETCH(HybridMode, mode);
        QFETCH(bool, systemHeard);
        HybridMixer mixer;
        if (jump) {
            // Going through mixed first gives the jump to micOnly a gain of 1 to drop; a new mixer
            // is silent anyway and would prove nothing.
            mixer.jumpTo(HybridMode::mixed);
            mixer.jumpTo(mode);
        }
        const Samples out = mixer.mix(Samples(1600, 0), Samples(1600, 8000));
        // The first sample tells a jump from a glide: a glide down from 1 would still let the
        // system be heard there.
        QCOMPARE(out.front() != 0, systemHeard);
        QCOMPARE(out.back() != 0, systemHeard);
    }

    // After setMode the system part glides to zero over 3200 samples (200 ms).
    void fadeAfterSetMode()
    {
        HybridMixer mixer;
        mixer.jumpTo(HybridMode::mixed);
        mixer.setMode(HybridMode::micOnly);
        // setMode only moves the target; the gain itself changes as samples are mixed.
        QCOMPARE(mixer.systemGain(), 1.0);
        QCOMPARE(mixer.systemGainTarget(), 0.0);
        // Silent microphone (factor 1); system at 0.125 whose smoothed level 0.025 gives factor 4:
        // the system part is 0.5 · gain.
        const Samples out = mixer.mix(Samples(4000, 0), Samples(4000, 4096));
        // The gain steps before it is applied, so sample 0 already has 1 - 1/3200, sample 1599 has
        // one half and sample 3199 is the first at zero.
        QCOMPARE(out[0], std::int16_t(std::lround(0.5 * (1.0 - 1.0 / 3200.0) * 32767.0)));
        QVERIFY(std::abs(out[1599] - 0.5 * 0.5 * 32767.0) <= 1.0);
        QVERIFY(out[3198] > 0);
        for (std::size_t i = 1; i < out.size(); ++i)
            QVERIFY(out[i] <= out[i - 1]);
        for (std::size_t i = 3199; i < out.size(); ++i)
            QCOMPARE(out[i], std::int16_t(0));
        // QCOMPARE against 0.0 accepts no rounding residue, so the glide must land exactly on its
        // target.
        QCOMPARE(mixer.systemGain(), 0.0);
    }

    // The glide carries on across chunks and stops at its target.
    void fadeAcrossChunks()
    {
        HybridMixer mixer;
        mixer.jumpTo(HybridMode::micOnly);
        mixer.setMode(HybridMode::mixed);
        const Samples silence(1600, 0);
        // Silent input moves the glide too, since it counts microphone samples: 1600 of 3200 steps
        // bring the gain to 0.5.
        mixer.mix(silence, silence);
        QVERIFY(std::abs(mixer.systemGain() - 0.5) < 1e-12);
        mixer.mix(silence, silence);
        QVERIFY(std::abs(mixer.systemGain() - 1.0) < 1e-12);
        // Another 1600 steps would reach 1.5 if the gain were not held at its target.
        mixer.mix(silence, silence);
        QCOMPARE(mixer.systemGain(), 1.0);
        mixer.setMode(HybridMode::mixed);
        QCOMPARE(mixer.systemGain(), 1.0);
    }

    void lengths_data()
    {
        QTest::addColumn<int>("systemLength");
        QTest::newRow("system longer") << 3000;
        QTest::newRow("system shorter") << 400;
        QTest::newRow("no system") << 0;
    }
    // The microphone sets the output length: surplus system samples are dropped and missing ones
    // count as silence. With a silent microphone, a non-zero output sample can come only from the
    // system.
    void lengths()
    {
        QFETCH(int, systemLength);
        HybridMixer mixer;
        mixer.jumpTo(HybridMode::mixed);
        const Samples out
            = mixer.mix(Samples(1600, 0), Samples(static_cast<std::size_t>(systemLength), 4096));
        QCOMPARE(out.size(), std::size_t(1600));
        const auto heard = static_cast<std::size_t>(std::min(systemLength, 1600));
        for (std::size_t i = 0; i < out.size(); ++i)
            QCOMPARE(out[i] != 0, i < heard);
    }

    void emptyMicrophoneChangesNothing()
    {
        HybridMixer mixer;
        mixer.jumpTo(HybridMode::mixed);
        // Leaves a glide pending, so the unchanged gain below shows that an empty microphone chunk
        // advances neither the fade nor the levels.
        mixer.setMode(HybridMode::micOnly);
        QVERIFY(mixer.mix({}, Samples(1600, 8000)).empty());
        QCOMPARE(mixer.systemLevel(), 0.0);
        QCOMPARE(mixer.microphoneLevel(), 0.0);
        QCOMPARE(mixer.systemGain(), 1.0);
    }

    // 16383.5 must become 16384 and -16383.5 -16384 (halves away from zero).
    void roundsHalvesAwayFromZero()
    {
        HybridMixer mixer;
        // The level is √(2 · 0.25 / 8000) = 0.0079, smoothed to 0.0016. Input is divided by 32768
        // and output multiplied by 32767, which turns 16384 into 16383.5.
        Samples mic(8000, 0); // level stays below 0.002: factor 1
        mic[0] = 16384;
        mic[1] = -16384;
        const Samples out = mixer.mix(mic, {});
        QCOMPARE(out[0], std::int16_t(16384));
        QCOMPARE(out[1], std::int16_t(-16384));
    }

    void fullScaleStaysInRange()
    {
        HybridMixer mixer;
        mixer.jumpTo(HybridMode::mixed);
        Samples loud(1600);
        for (std::size_t i = 0; i < loud.size(); ++i)
            loud[i] = i % 2 ? std::int16_t(-32768) : std::int16_t(32767);
        // On this first call both levels are smoothed to about 0.2, giving factor 0.625, so the
        // sum peaks near 1.25 and would overflow 16 bits without the limiter.
        const Samples out = mixer.mix(loud, loud);
        for (const auto s : out)
            QVERIFY(s >= -32767 && s <= 32767);
    }

    void mixIntoChecksTheLength()
    {
        HybridMixer mixer;
        Samples out(10);
        // The output buffer must match the microphone's length; 10 places for 12 samples are
        // refused with an exception.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, mixer.mixInto(Samples(12, 0), {}, out));
    }
};

QTEST_GUILESS_MAIN(TestHybridMixer)
#include "test_hybrid_mixer.moc"
