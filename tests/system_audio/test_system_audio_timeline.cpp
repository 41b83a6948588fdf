#include "system_audio/system_audio_timeline.h"

#include <QTest>
#include <numeric>

using mebrix::system_audio::SystemAudioTimeline;

namespace {

std::vector<std::int16_t> ramp(int count, int from = 1)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(count));
    std::iota(out.begin(), out.end(), static_cast<std::int16_t>(from));
    return out;
}

// Host time (100 ns) of a sample position.
std::int64_t at(std::int64_t samples)
{
    return samples * 625;
}

} // namespace

class TestSystemAudioTimeline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingReceivedReadsZerosAndStaysUnstarted()
    {
        SystemAudioTimeline line;
        QCOMPARE(line.read(320), std::vector<std::int16_t>(320, 0));
        QVERIFY(!line.started());
        QVERIFY(line.read(0).empty());
        QVERIFY(line.read(-5).empty());
        QCOMPARE(line.readCount(), 0);
    }

    void firstReadStartsLeadBehindNewest_data()
    {
        QTest::addColumn<int>("end");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("start");
        QTest::newRow("now ahead of the data") << 16000 << qint64(17600) << qint64(15200);
        QTest::newRow("data ahead of now") << 16000 << qint64(0) << qint64(13600);
        QTest::newRow("too little for the lead") << 1000 << qint64(0) << qint64(0);
    }
    void firstReadStartsLeadBehindNewest()
    {
        QFETCH(int, end);
        QFETCH(qint64, now);
        QFETCH(qint64, start);
        SystemAudioTimeline line;
        const auto samples = ramp(end, 0);
        const std::int64_t marks[] = { 0, 0 };
        line.add(samples, marks);
        line.advance(at(now));
        const auto out = line.read(160);
        QVERIFY(line.started());
        QCOMPARE(line.readPosition(), start + 160);
        // Sample i of the read is buffer position start + i (zero beyond the data).
        for (int i = 0; i < 160; ++i)
            QCOMPARE(out[static_cast<std::size_t>(i)],
                start + i < end ? std::int16_t(start + i) : std::int16_t(0));
    }

    void packetsGoWhereTheirTimeSays_data()
    {
        QTest::addColumn<qint64>("secondAt"); // samples after the first packet's end
        QTest::addColumn<qint64>("filled");
        QTest::addColumn<qint64>("base");
        QTest::addColumn<qint64>("end");
        QTest::newRow("back to back") << qint64(0) << qint64(0) << qint64(0) << qint64(640);
        QTest::newRow("overlapping packets keep their order")
            << qint64(-100) << qint64(0) << qint64(0) << qint64(640);
        QTest::newRow("1 s gap filled") << qint64(16000) << qint64(16000) << qint64(0) << qint64(16640);
        QTest::newRow("2 s gap still filled") << qint64(32000) << qint64(32000) << qint64(0) << qint64(32640);
        QTest::newRow("3 s gap restarts") << qint64(48000) << qint64(0) << qint64(48320) << qint64(48640);
    }
    void packetsGoWhereTheirTimeSays()
    {
        QFETCH(qint64, secondAt);
        QFETCH(qint64, filled);
        QFETCH(qint64, base);
        QFETCH(qint64, end);
        SystemAudioTimeline line;
        const auto samples = ramp(640);
        const std::int64_t marks[] = { 0, 0, 320, at(320 + secondAt) };
        line.add(samples, marks);
        QCOMPARE(line.filled(), filled);
        QCOMPARE(line.base(), base);
        QCOMPARE(line.end(), end);
    }

    void badMarksAreSkippedAndNoMarksAppend()
    {
        SystemAudioTimeline line;
        const auto samples = ramp(100);
        const std::int64_t bad[] = { -5, 0, 50, 0 }; // a negative offset is skipped, 50..100 kept
        line.add(samples, bad);
        QCOMPARE(line.end(), 50);
        const std::int64_t beyond[] = { 0, 0, 200, 0 }; // both packets reach outside the samples
        line.add(samples, beyond);
        QCOMPARE(line.end(), 50);
        line.add(samples, {});
        QCOMPARE(line.end(), 150);
        const std::int64_t odd[] = { 0 }; // no complete pair: appended without time
        line.add(samples, odd);
        QCOMPARE(line.end(), 250);
        line.add({}, bad);
        QCOMPARE(line.end(), 250);
    }

    void readerCatchesUpWhenFarBehind()
    {
        SystemAudioTimeline line;
        const auto first = ramp(4000);
        const std::int64_t marks[] = { 0, 0 };
        line.add(first, marks);
        line.read(320); // starts at 1600
        QCOMPARE(line.readPosition(), 1920);
        // 1 s more arrives at once: the reader is ~1 s behind, jumps to 150 ms behind the newest.
        const auto more = ramp(16000);
        const std::int64_t moreMarks[] = { 0, at(4000) };
        line.add(more, moreMarks);
        line.read(320);
        QCOMPARE(line.skipped(), 20000 - 2400 - 1920);
        QCOMPARE(line.readPosition(), 20000 - 2400 + 320);
        // A small lag is left alone.
        const auto skippedBefore = line.skipped();
        line.read(320);
        QCOMPARE(line.skipped(), skippedBefore);
    }

    void lateAudioIsCounted()
    {
        SystemAudioTimeline line;
        const auto samples = ramp(3000);
        const std::int64_t marks[] = { 0, 0 };
        line.add(samples, marks);
        line.advance(at(5000));
        line.read(320); // starts at 2600 (now 5000 − 2400), reads to 2920
        // A packet for 3000..3100 arrives while the reader passed 2920 … then reads on to 3240.
        line.read(320);
        const auto packet = ramp(100);
        const std::int64_t packetMarks[] = { 0, at(3000) };
        line.add(packet, packetMarks);
        QCOMPARE(line.late(), 100);
    }

    void clockKeepsRunningWithoutData()
    {
        // The host's clock runs on while nothing arrives: reads give silence and keep real time;
        // when audio comes back after 3 s the line restarts at its time.
        SystemAudioTimeline line;
        const auto samples = ramp(3200);
        const std::int64_t marks[] = { 0, 0 };
        line.add(samples, marks);
        line.advance(at(3200));
        line.read(320);
        for (int i = 1; i <= 150; ++i) {
            line.advance(at(3200 + i * 320));
            const auto out = line.read(320);
            QCOMPARE(out.size(), std::size_t(320));
        }
        const std::int64_t later[] = { 0, at(3200 + 48000) };
        line.add(samples, later);
        QCOMPARE(line.base(), 3200 + 48000);
        // The reader reaches the new audio within its lead.
        bool heard = false;
        for (int i = 0; i < 10 && !heard; ++i) {
            const auto out = line.read(320);
            heard = std::any_of(out.begin(), out.end(), [](std::int16_t s) { return s != 0; });
        }
        QVERIFY(heard);
        QCOMPARE(line.late(), 0);
    }

    void report()
    {
        SystemAudioTimeline line;
        const auto samples = ramp(1000);
        const std::int64_t marks[] = { 0, 0, 500, at(16500) };
        line.add(samples, marks);
        line.read(100);
        QCOMPARE(line.report(),
            QStringLiteral("Systemton: gelesen 100, gefuellt 16000, uebersprungen 0, zu spaet 0"));
    }
};

QTEST_GUILESS_MAIN(TestSystemAudioTimeline)
#include "test_system_audio_timeline.moc"
