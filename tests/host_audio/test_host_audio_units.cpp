/*
 * Checks the audio building blocks with synthetic signals and exact numbers, without any sound
 * server. Sines from one helper go through the resampler, and the output is judged by its overall
 * level and by the amplitude of a single frequency. Further tests pin the downmix, 16-bit
 * rounding, packet timing, track alignment, the WAV header, output words and the counter
 * conversion. Times are in units of 100 ns, so one sample at 16 kHz lasts 10,000,000 / 16,000 =
 * 625 units. The data-driven tests take their rows from the function of the same name ending in
 * _data.
 */
#include "host/audio/host_clock.h"
#include "host/audio/output_kind.h"
#include "host/audio/packet_converter.h"
#include "host/audio/resampler.h"
#include "host/audio/sample_format.h"
#include "host/audio/sample_track.h"
#include "host/audio/wav_file.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <numbers>

using namespace mebrix::host::audio;

namespace {

// Sample i is the sine at time i / rate, so the signal starts at phase zero; the phase check in
// resamplerKeepsTone depends on that.
std::vector<float> sine(double frequency, double rate, double amplitude, int count)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)]
            = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
    return out;
}

double rms(std::span<const float> values)
{
    double sum = 0;
    for (float v : values)
        sum += static_cast<double>(v) * v;
    // An empty span yields 0 instead of a division by zero.
    return values.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(values.size()));
}

// Amplitude of one frequency (a single DFT bin, any frequency) relative to full scale.
double toneAmplitude(std::span<const float> values, double frequency, double rate)
{
    // Correlating with both cosine and sine makes the result independent of phase. Over whole
    // periods a sine of amplitude A sums to A × N / 2, which the factor 2 / N turns back into A.
    // The span must not be empty.
    double re = 0;
    double im = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
        re += values[i] * std::cos(phase);
        im -= values[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(values.size());
}

} // namespace

class TestHostAudioUnits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resamplerKeepsTone_data()
    {
        QTest::addColumn<double>("inputRate");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<int>("packet");
        QTest::newRow("48 kHz, 1 kHz, 10 ms packets") << 48000.0 << 1000.0 << 480;
        QTest::newRow("44.1 kHz, 1 kHz, odd packets") << 44100.0 << 1000.0 << 441;
        // Packets of a single frame force the resampler to carry its filter history and fractional
        // position from call to call.
        QTest::newRow("44.1 kHz, 3.3 kHz, one frame at a time") << 44100.0 << 3300.0 << 1;
        QTest::newRow("48 kHz, 6.5 kHz near the band edge") << 48000.0 << 6500.0 << 960;
        QTest::newRow("16 kHz passes through") << 16000.0 << 1000.0 << 160;
        QTest::newRow("8 kHz upsampled") << 8000.0 << 1000.0 << 80;
    }
    void resamplerKeepsTone()
    {
        QFETCH(double, inputRate);
        QFETCH(double, frequency);
        QFETCH(int, packet);
        Resampler resampler(inputRate, 16000);
        // The count equals the rate, which makes exactly one second of input.
        const auto input = sine(frequency, inputRate, 0.5, static_cast<int>(inputRate));
        std::vector<float> output;
        for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(packet))
            resampler.process(
                std::span(input).subspan(at, std::min<std::size_t>(packet, input.size() - at)), output);
        // One second in, one second out (less the filter's look-ahead).
        QVERIFY(std::abs(static_cast<double>(output.size()) - 16000.0)
            <= resampler.delay() / resampler.step() + 2);
        // Leaves out the filter's start-up and the end of the output. The 12000 samples are 0.75
        // s, which holds whole periods of each tested tone (3300 Hz gives 2475), so the single-bin
        // measurement has no leakage.
        const auto middle = std::span<const float>(output).subspan(1000, 12000);
        QVERIFY2(std::abs(toneAmplitude(middle, frequency, 16000) - 0.5) < 0.01,
            qPrintable(QString::number(toneAmplitude(middle, frequency, 16000))));
        // Nothing but the tone: the level is that of a sine of amplitude 0.5.
        QVERIFY(std::abs(rms(middle) - 0.5 / std::sqrt(2.0)) < 0.01);
        // In phase with the input: output n stands for input position n × step.
        for (int n : { 2000, 5000, 11111 }) {
            // At 1 kHz and n = 11111 this is 694.4375 periods, so the expected value is 0.5 ×
            // sin(157.5°), about 0.191. An output shifted by even one sample would miss the 0.01
            // tolerance there.
            const double expected = 0.5 * std::sin(2 * std::numbers::pi * frequency * n / 16000.0);
            QVERIFY2(std::abs(output[static_cast<std::size_t>(n)] - expected) < 0.01,
                qPrintable(QString::number(n)));
        }
    }

    // A tone above 8 kHz mirrors around the 16 kHz output rate: 10 kHz would appear at 16 − 10 = 6
    // kHz unless it is filtered out before the rate is reduced.
    void resamplerRemovesToneAboveBand_data()
    {
        QTest::addColumn<double>("inputRate");
        QTest::addColumn<double>("frequency");
        QTest::newRow("10 kHz at 48 kHz would fold to 6 kHz") << 48000.0 << 10000.0;
        QTest::newRow("13 kHz at 44.1 kHz would fold to 3 kHz") << 44100.0 << 13000.0;
        QTest::newRow("20 kHz at 48 kHz would fold to 4 kHz") << 48000.0 << 20000.0;
    }
    void resamplerRemovesToneAboveBand()
    {
        QFETCH(double, inputRate);
        QFETCH(double, frequency);
        Resampler resampler(inputRate, 16000);
        const auto input = sine(frequency, inputRate, 0.5, static_cast<int>(inputRate));
        std::vector<float> output;
        // The whole second goes in with one call here, in contrast to the packet-wise feeding in
        // resamplerKeepsTone.
        resampler.process(input, output);
        // The same inner range as in the tone test, since the abrupt start and end of the input
        // are not a steady tone and would leave a residue.
        const auto middle = std::span<const float>(output).subspan(1000, 12000);
        // Below -60 dB of the tone (sample dropping would keep it at full level).
        QVERIFY2(rms(middle) < 0.5 * 0.001, qPrintable(QString::number(rms(middle))));
    }

    void downmixFormats()
    {
        std::vector<float> out;
        const float floats[] = { 0.5F, -0.25F, 1.0F, 0.0F };
        // Two interleaved stereo frames, each averaged: (0.5 − 0.25) / 2 = 0.125 and (1.0 + 0.0) /
        // 2 = 0.5.
        downmixToMono(floats, 2, 2, SampleFormat::float32, out);
        QCOMPARE(out, (std::vector<float> { 0.125F, 0.5F }));
        out.clear();
        const std::int16_t shorts[] = { 16384, -32768, 0 };
        // Three mono frames, scaled by 1 / 32768, so −32768 maps exactly to −1.0.
        downmixToMono(shorts, 3, 1, SampleFormat::int16, out);
        QCOMPARE(out, (std::vector<float> { 0.5F, -1.0F, 0.0F }));
        out.clear();
        // Each value is 2^30, half of full scale. Their sum, 2^31, does not fit in 32 bits, so the
        // average has to be formed in a wider or floating type.
        const std::int32_t ints[] = { 1073741824, 1073741824 };
        downmixToMono(ints, 1, 2, SampleFormat::int32, out);
        QCOMPARE(out, (std::vector<float> { 0.5F }));
    }

    // The scale is 32767 in both directions, so −1.0 gives −32767 and −32768 is not produced. 0.5
    // × 32767 = 16383.5 rounds away from zero to 16384, and input beyond full scale is clamped.
    void pcmRounding_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("full") << 1.0F << 32767;
        QTest::newRow("beyond") << 1.7F << 32767;
        QTest::newRow("negative full") << -1.0F << -32767;
        QTest::newRow("beyond negative") << -3.0F << -32767;
        QTest::newRow("half away from zero") << 0.5F << 16384;
        QTest::newRow("negative half away from zero") << -0.5F << -16384;
        QTest::newRow("zero") << 0.0F << 0;
    }
    void pcmRounding()
    {
        QFETCH(float, value);
        QFETCH(int, expected);
        QCOMPARE(int(floatToPcm16(value)), expected);
    }

    void converterTimesFollowTheStream()
    {
        // 44.1 kHz stereo in packets of 441 frames captured back to back: every output packet's
        // time continues the previous one at 16 kHz, across the carried fraction.
        PacketConverter converter(44100);
        // Both channels hold 0.1, so the mono value stays 0.1 and becomes 0.1 × 32767 = 3276.7,
        // rounded to 3277.
        std::vector<float> packet(441 * 2, 0.1F);
        // Negative until the first output arrives, whose time then becomes the reference for all
        // later ones.
        std::int64_t expectedNext = -1;
        std::int64_t outputSamples = 0;
        std::int64_t firstTime = 0;
        for (int i = 0; i < 100; ++i) {
            const std::int64_t time = 5'000'000 + i * 100'000; // 10 ms each
            const auto out = converter.convert(packet.data(), 441, 2, SampleFormat::float32, false, time);
            // A packet may produce no output while the filter still waits for input, and then
            // there is no time to compare.
            if (out.samples.empty())
                continue;
            if (expectedNext < 0)
                firstTime = out.time;
            else
                QVERIFY2(std::abs(out.time - expectedNext) <= 1,
                    qPrintable(QString::number(out.time - expectedNext)));
            outputSamples += static_cast<std::int64_t>(out.samples.size());
            // Derived from the first time and the running sample count, not from the previous
            // packet's time, so a small drift per packet would add up and be noticed. 160 samples
            // advance it by 100,000 units, or 10 ms.
            expectedNext = firstTime + outputSamples * 625;
            // The first output packet is exempt from the level check because it contains the
            // filter's rise from silence.
            for (auto s : out.samples)
                QVERIFY(std::abs(s - 3277) <= 4 || out.time == firstTime);
        }
        // The first output sample carries the time of the first input packet, with no offset for
        // the filter.
        QCOMPARE(firstTime, 5'000'000);
        QVERIFY(std::abs(outputSamples - 16000) < 60); // less the filter's look-ahead
    }

    void silentPacketGivesZeros()
    {
        PacketConverter converter(16000);
        // 1600 samples at 16 kHz last 100 ms, or 1,000,000 units, so the second packet follows the
        // first without a gap.
        std::vector<std::int16_t> loud(1600, 20000);
        converter.convert(loud.data(), 1600, 1, SampleFormat::int16, false, 0);
        // The data is still loud; only the silent flag is set, so the zeros must come from the
        // flag and not from the buffer's content.
        const auto out = converter.convert(loud.data(), 1600, 1, SampleFormat::int16, true, 1'000'000);
        QVERIFY(!out.samples.empty());
        // After the filter's fade from the loud packet, only zeros.
        for (std::size_t i = 100; i < out.samples.size(); ++i)
            QCOMPARE(out.samples[i], std::int16_t(0));
    }

    void trackAlignsToClock()
    {
        SampleTrack track { 10'000'000, {} };
        const std::vector<std::int16_t> packet(160, 7);
        // 30,000,000 − 10,000,000 units are 2 s, so 32,000 zeros are filled in before the 160
        // samples, making 32,160.
        track.appendAligned(packet, 30'000'000); // 2 s after the start
        QCOMPARE(track.samples.size(), std::size_t(32'160));
        QCOMPARE(track.samples[31'999], std::int16_t(0));
        QCOMPARE(track.samples[32'000], std::int16_t(7));
        // Ahead of the clock: appended as is, never cut back.
        track.appendAligned(packet, 10'000'000);
        QCOMPARE(track.samples.size(), std::size_t(32'320));
        // A packet stamped before the track's start is also kept whole: no negative gap is
        // computed and nothing is trimmed.
        SampleTrack early { 10'000'000, {} };
        early.appendAligned(packet, 0);
        QCOMPARE(early.samples.size(), std::size_t(160));
    }

    void wavFile_data()
    {
        QTest::addColumn<QList<int>>("samples");
        QTest::newRow("empty") << QList<int> {};
        QTest::newRow("three") << QList<int> { 1, -1, 32767 };
    }
    void wavFile()
    {
        QFETCH(QList<int>, samples);
        std::vector<std::int16_t> values(samples.begin(), samples.end());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.wav"));
        QVERIFY(writeWav(path, values, 16000));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A 44-byte header and two bytes per sample: the row with three samples makes a file of 50
        // bytes, the empty row a bare header.
        QCOMPARE(bytes.size(), 44 + 2 * samples.size());
        QCOMPARE(bytes.left(4), QByteArray("RIFF"));
        // The RIFF size leaves out the first 8 bytes of the file, so it is 36 plus the data: 42
        // for three samples.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(36 + 2 * samples.size()));
        QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
        // From here the format chunk: its length 16, format tag 1 for PCM, one channel, the sample
        // rate, then 16000 × 2 = 32000 bytes per second, 2 bytes per frame and 16 bits per sample.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 16), 16U);
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 20), quint16(1));
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 22), quint16(1));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 24), 16000U);
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 28), 32000U);
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 32), quint16(2));
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 34), quint16(16));
        QCOMPARE(bytes.mid(36, 4), QByteArray("data"));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(2 * samples.size()));
        for (int i = 0; i < samples.size(); ++i)
            QCOMPARE(int(qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * i)), samples[i]);
        // A folder cannot be written as a file.
        QVERIFY(!writeWav(dir.path(), values, 16000));
    }

    void levels()
    {
        QCOMPARE(trackLevel({}), 0.0);
        // For a constant signal the peak and the RMS agree, so this pins the scale (16384 / 32768
        // = 0.5) and not the kind of level.
        const std::vector<std::int16_t> half(100, 16384);
        QCOMPARE(trackLevel(half), 0.5);
    }

    void kindWords_data()
    {
        QTest::addColumn<uint>("factor");
        QTest::addColumn<QString>("word");
        QTest::newRow("0") << 0U << QStringLiteral("Netzwerkgeraet");
        QTest::newRow("1") << 1U << QStringLiteral("Lautsprecher");
        QTest::newRow("3") << 3U << QStringLiteral("Kopfhoerer");
        QTest::newRow("5") << 5U << QStringLiteral("Headset");
        QTest::newRow("9") << 9U << QStringLiteral("Bildschirm");
        // 10 and the largest 32-bit value share the fallback word, so numbers outside the known
        // range must not be used as an unchecked index.
        QTest::newRow("10") << 10U << QStringLiteral("unbekannt");
        QTest::newRow("huge") << 0xFFFFFFFFU << QStringLiteral("unbekannt");
    }
    void kindWords()
    {
        QFETCH(uint, factor);
        QFETCH(QString, word);
        QCOMPARE(QString::fromStdString(outputKindWord(factor)), word);
    }

    void counterConversion()
    {
        // A frequency of zero gives 0 for whatever counter value, rather than dividing by it.
        QCOMPARE(counterTo100ns(0, 0), 0);
        QCOMPARE(counterTo100ns(12345, 0), 0);
        QCOMPARE(counterTo100ns(10'000'000, 10'000'000), 10'000'000);
        // Large counters at a 3 MHz frequency neither overflow nor lose the remainder.
        const std::int64_t frequency = 3'000'000;
        // The counter is about 9 × 10^15; multiplied by 10,000,000 first, it would exceed 64 bits.
        // Whole seconds and remainder have to be converted separately: 1,500,000 / 3,000,000 is
        // half a second, or 5,000,000 units.
        const std::int64_t counter = frequency * 3'000'000'000LL + 1'500'000;
        QCOMPARE(counterTo100ns(counter, frequency), 3'000'000'000LL * 10'000'000 + 5'000'000);
        const auto a = hostClock100ns();
        const auto b = hostClock100ns();
        // Equality is allowed, since two calls can fall within the same 100 ns step.
        QVERIFY(b >= a);
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestHostAudioUnits)
#include "test_host_audio_units.moc"
