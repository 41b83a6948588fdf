#include "system_audio/system_audio_timeline.h"

#include <QTest>
#include <deque>
#include <limits>
#include <numeric>
#include <optional>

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

constexpr qint64 ms(qint64 milliseconds)
{
    return milliseconds * 16;
}

// What the computer plays at a position of the line: never zero, so a zero read is audio missing.
std::int16_t played(std::int64_t position)
{
    return static_cast<std::int16_t>(1 + position % 20000);
}

// A recording driven like the hybrid capture drives it: every 20 ms of host time one poll brings
// the system audio the host has by then (capture times exact), and the microphone hands on what it
// has. Each released chunk is checked against what was played where the microphone's sample was
// captured.
struct Call {
    SystemAudioTimeline line;
    std::int64_t now = ms(1000); // host clock (samples)
    std::int64_t delivered = 0; // system audio handed over up to this position
    std::int64_t micSamples = 0;
    std::int64_t micLost = 0; // microphone audio that never arrived
    std::optional<std::int64_t> micStart; // host position of the microphone's first sample, less the alignment
    std::deque<std::int64_t> expected; // where each waiting chunk starts on the line
    std::deque<std::int64_t> counts;
    std::int64_t released = 0;
    std::int64_t missing = 0; // zeros where audio was played
    std::int64_t misplaced = 0; // audio from somewhere else
    std::optional<std::int64_t> checkFrom; // host time from which misplaced audio counts

    // One poll; the system audio arrives up to `systemDelay` behind the clock (none: nothing new),
    // the microphone brings `micChunks` chunks of 20 ms after `micLostChunks` chunks that were never captured.
    void poll(std::optional<std::int64_t> systemDelay, int micChunks = 1, int micLostChunks = 0)
    {
        now += ms(20);
        std::vector<std::int16_t> samples;
        std::vector<std::int64_t> marks;
        if (systemDelay && now - *systemDelay > delivered) {
            marks = { 0, at(delivered) };
            for (std::int64_t p = delivered; p < now - *systemDelay; ++p)
                samples.push_back(played(p));
            delivered = now - *systemDelay;
        }
        line.advance(at(now));
        line.add(samples, marks);
        micLost += micLostChunks * ms(20);
        // The newest chunk is on time: the ones that come with it were captured before it.
        if (!micStart && micChunks > 0)
            micStart = now - micChunks * ms(20) - SystemAudioTimeline::kAlignment;
        for (int i = 0; i < micChunks; ++i) {
            line.microphone(ms(20));
            expected.push_back(*micStart + micSamples + micLost);
            counts.push_back(ms(20));
            micSamples += ms(20);
        }
        release(false);
    }
    void release(bool force)
    {
        while (auto out = line.takeReady(force)) {
            QCOMPARE(static_cast<std::int64_t>(out->size()), counts.front());
            const std::int64_t from = expected.front();
            expected.pop_front();
            counts.pop_front();
            released += static_cast<std::int64_t>(out->size());
            for (std::size_t i = 0; i < out->size(); ++i) {
                const std::int16_t want = played(from + static_cast<std::int64_t>(i));
                if ((*out)[i] == 0)
                    ++missing;
                else if ((*out)[i] != want && (!checkFrom || now >= *checkFrom))
                    ++misplaced;
            }
        }
    }
    void run(std::int64_t milliseconds, std::optional<std::int64_t> systemDelay)
    {
        for (std::int64_t t = 0; t < milliseconds; t += 20)
            poll(systemDelay);
    }
};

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

    void firstReadEndsTheAlignmentBehindNewest_data()
    {
        QTest::addColumn<int>("end");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("newest");
        QTest::newRow("now ahead of the data") << 16000 << qint64(17600) << qint64(17600);
        QTest::newRow("data ahead of now") << 16000 << qint64(0) << qint64(16000);
        QTest::newRow("a short line") << 500 << qint64(0) << qint64(500);
    }
    void firstReadEndsTheAlignmentBehindNewest()
    {
        QFETCH(int, end);
        QFETCH(qint64, now);
        QFETCH(qint64, newest);
        SystemAudioTimeline line;
        const auto samples = ramp(end, 0);
        const std::int64_t marks[] = { 0, 0 };
        line.add(samples, marks);
        line.advance(at(now));
        const auto out = line.read(160);
        QVERIFY(line.started());
        // The chunk's last sample sits the alignment behind the newest: audio or clock.
        const std::int64_t start = newest - SystemAudioTimeline::kAlignment - 160;
        QCOMPARE(line.readPosition(), start + 160);
        // Sample i of the read is buffer position start + i (zero outside the data).
        for (int i = 0; i < 160; ++i)
            QCOMPARE(out[static_cast<std::size_t>(i)],
                start + i >= 0 && start + i < end ? std::int16_t(start + i) : std::int16_t(0));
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

    void leadFollowsHowLateSystemAudioArrives_data()
    {
        QTest::addColumn<qint64>("delay"); // how far behind the clock system audio arrives
        QTest::addColumn<qint64>("stall"); // then none for this long (ms), after 3 s
        QTest::addColumn<qint64>("after"); // then arriving as before for this long (ms)
        QTest::addColumn<qint64>("lateMax"); // samples counted late (= missing), at most
        QTest::addColumn<qint64>("lateMin");
        QTest::addColumn<qint64>("peakMin"); // the highest lead (samples)
        QTest::addColumn<qint64>("peakMax");
        QTest::addColumn<qint64>("finalMin"); // the lead at the end
        QTest::addColumn<qint64>("finalMax");
        constexpr qint64 lo = SystemAudioTimeline::kMinLead;
        constexpr qint64 hi = SystemAudioTimeline::kMaxLead;
        QTest::newRow("steady arrivals") << ms(40) << qint64(0) << qint64(5000) << qint64(0) << qint64(0) << lo
                                         << lo << lo << lo;
        // The poll's spacing and the margin on top of how late it came.
        QTest::newRow("steadily 300 ms late") << ms(300) << qint64(0) << qint64(5000) << qint64(0) << qint64(0)
                                              << ms(350) << ms(370) << ms(350) << ms(370);
        // The lead grows as the stall goes on, so every chunk waits long enough: nothing is lost,
        // and the lead stays up for a while.
        QTest::newRow("burst of late far-side audio") << ms(40) << qint64(600) << qint64(2000) << qint64(0)
                                                      << qint64(0) << ms(640) << ms(720) << ms(640) << ms(720);
        // Beyond the maximum the chunks go on with silence: what comes later is counted late.
        QTest::newRow("long stall beyond the maximum") << ms(40) << qint64(1500) << qint64(2000) << ms(650)
                                                       << ms(400) << hi << hi << hi << hi;
        // Down slowly: held for 3 s, then 50 ms per second.
        QTest::newRow("falling after the burst") << ms(40) << qint64(600) << qint64(5000) << qint64(0)
                                                 << qint64(0) << ms(640) << ms(720) << ms(560) << ms(660);
        QTest::newRow("recovery") << ms(40) << qint64(600) << qint64(20000) << qint64(0) << qint64(0)
                                  << ms(640) << ms(720) << lo << lo;
        QTest::newRow("recovery after a long stall") << ms(40) << qint64(3000) << qint64(25000) << ms(2500)
                                                     << ms(1800) << hi << hi << lo << lo;
    }
    void leadFollowsHowLateSystemAudioArrives()
    {
        QFETCH(qint64, delay);
        QFETCH(qint64, stall);
        QFETCH(qint64, after);
        QFETCH(qint64, lateMax);
        QFETCH(qint64, lateMin);
        QFETCH(qint64, peakMin);
        QFETCH(qint64, peakMax);
        QFETCH(qint64, finalMin);
        QFETCH(qint64, finalMax);
        Call call;
        call.run(3000, delay);
        QCOMPARE(call.line.lead(), std::max<std::int64_t>(SystemAudioTimeline::kMinLead, delay + SystemAudioTimeline::kLeadMargin));
        call.run(stall, std::nullopt);
        call.run(after, delay);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(call.misplaced, 0);
        QCOMPARE(call.missing, call.line.late());
        QVERIFY2(call.line.late() >= lateMin && call.line.late() <= lateMax,
            qPrintable(QString::number(call.line.late())));
        QVERIFY2(call.line.maxLead() >= peakMin && call.line.maxLead() <= peakMax,
            qPrintable(QString::number(call.line.maxLead())));
        QVERIFY2(call.line.lead() >= finalMin && call.line.lead() <= finalMax,
            qPrintable(QString::number(call.line.lead())));
        QCOMPARE(call.line.skipped(), 0);
        // Nothing waits longer than the lead: all but the chunks within it are out.
        QVERIFY(static_cast<std::int64_t>(call.line.waiting()) * ms(20) <= call.line.lead());
        call.release(true);
        QCOMPARE(call.released, call.micSamples);
    }

    void microphoneMappingHolds_data()
    {
        QTest::addColumn<int>("stalled"); // polls without microphone audio, after 3 s
        QTest::addColumn<int>("lost"); // of those, chunks never captured
        QTest::addColumn<qint64>("skipped");
        QTest::addColumn<int>("startBurst"); // chunks the microphone's first delivery brings
        QTest::newRow("on time") << 0 << 0 << qint64(0) << 1;
        // Late chunks come in a burst: they keep their place, the system audio waited for them.
        QTest::newRow("stall of 500 ms, then a burst") << 25 << 0 << qint64(0) << 1;
        QTest::newRow("stall of 900 ms, then a burst") << 45 << 0 << qint64(0) << 1;
        // Audio lost on the microphone's way: once it stays missing for a second, the mapping moves
        // on by exactly that much.
        QTest::newRow("200 ms lost") << 10 << 10 << ms(200) << 1;
        QTest::newRow("50 ms lost is within the jitter") << 3 << 3 << qint64(0) << 1;
        QTest::newRow("3 s lost") << 150 << 150 << ms(3000) << 1;
        // A burst while the mapping settles: its chunks are placed back to back, each with its own
        // system audio.
        QTest::newRow("100 ms at once at the start") << 0 << 0 << qint64(0) << 5;
        QTest::newRow("500 ms at once at the start") << 0 << 0 << qint64(0) << 25;
    }
    void microphoneMappingHolds()
    {
        QFETCH(int, stalled);
        QFETCH(int, lost);
        QFETCH(qint64, skipped);
        QFETCH(int, startBurst);
        Call call;
        call.poll(ms(40), startBurst);
        call.run(3000, ms(40));
        for (int i = 0; i < stalled; ++i)
            call.poll(ms(40), 0);
        // The misplaced audio of the second until a loss is known does not count; a loss within the
        // tolerated lateness stays misplaced.
        if (lost > 0)
            call.checkFrom = skipped > 0 ? call.now + ms(20) + SystemAudioTimeline::kMicGapConfirm + ms(40)
                                         : std::numeric_limits<std::int64_t>::max();
        call.poll(ms(40), stalled - lost + 1, lost);
        call.run(3000, ms(40));
        call.release(true);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(call.line.microphoneLost(), skipped);
        QCOMPARE(call.line.skipped(), skipped);
        QCOMPARE(call.misplaced, 0);
        QCOMPARE(call.line.late(), 0);
        // The chunks read at a stall's end still had their audio (it was kept for them).
        if (lost == 0)
            QCOMPARE(call.missing, 0);
        QCOMPARE(call.released, call.micSamples);
    }

    void lateAudioIsCounted()
    {
        SystemAudioTimeline line;
        const auto samples = ramp(3000);
        const std::int64_t marks[] = { 0, 0 };
        line.add(samples, marks);
        // Chunks of 320 arriving in time read 2080 .. 2400, .. up to 3360.
        for (int i = 0; i < 4; ++i) {
            line.advance(at(2400 + SystemAudioTimeline::kAlignment + i * 320));
            line.read(320);
        }
        QCOMPARE(line.readPosition(), 3360);
        // A packet for 3000..3100 arrives when the reader has passed it.
        const auto packet = ramp(100);
        const std::int64_t packetMarks[] = { 0, at(3000) };
        line.add(packet, packetMarks);
        QCOMPARE(line.late(), 100);
        QCOMPARE(line.skipped(), 0);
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
            line.add({}, {}); // a poll that brought nothing
            const auto out = line.read(320);
            QCOMPARE(out.size(), std::size_t(320));
        }
        QCOMPARE(line.lead(), SystemAudioTimeline::kMaxLead);
        const std::int64_t later[] = { 0, at(3200 + 48000) };
        line.add(samples, later);
        QCOMPARE(line.base(), 3200 + 48000);
        // The reader reaches the new audio within its alignment.
        bool heard = false;
        for (int i = 1; i <= 10 && !heard; ++i) {
            line.advance(at(3200 + (150 + i) * 320));
            const auto out = line.read(320);
            heard = std::any_of(out.begin(), out.end(), [](std::int16_t s) { return s != 0; });
        }
        QVERIFY(heard);
        QCOMPARE(line.late(), 0);
        QCOMPARE(line.skipped(), 0);
    }

    void report()
    {
        SystemAudioTimeline line;
        const auto samples = ramp(1000);
        const std::int64_t marks[] = { 0, 0, 500, at(16500) };
        line.add(samples, marks);
        line.read(100);
        QCOMPARE(line.report(),
            QStringLiteral("Systemton: gelesen 100, gefuellt 16000, uebersprungen 0, zu spaet 0, Vorlauf 150 bis 150 ms"));
    }
};

QTEST_GUILESS_MAIN(TestSystemAudioTimeline)
#include "test_system_audio_timeline.moc"
