/*
 * Drives the system-audio channel through a linked messenger pair, mostly against a running sound
 * server. A test starts the capture with a method call, pulls samples repeatedly and judges the
 * collected PCM, the time marks and the health flag. Two tests differ: one feeds a stream object
 * directly under a clock of its own, the other puts the hybrid microphone capture on the app's end
 * and interrupts its start. Sinks created by the tests change the server's default output, and a
 * capture started afterwards records from that default. Times are in 100 ns units and samples are
 * 16-bit mono at 16 kHz.
 */
#include "embedding/messenger.h"
#include "host/audio/system_audio_stream.h"
#include "host/hybrid_audio_channel.h"
#include "host_audio/sound_server.h"
#include "recording/recording_exception.h"
#include "recording/scripted_mic_capture.h"
#include "system_audio/hybrid_mic_capture.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <numbers>
#include <thread>

using namespace mebrix;
using embedding::MethodResult;
using testing::OwnSink;
using testing::runTool;

// Lets the reply type travel inside a QVariant, as the test table's "expected" column needs.
Q_DECLARE_METATYPE(mebrix::embedding::MethodResult)

namespace {

// The app's end of the messenger calls, the host's end answers through the channel codec.
struct Link {
    // Declaration order matters: the channel is built on the host messenger, so it must come after
    // it and is destroyed before it.
    embedding::Messenger host;
    embedding::Messenger app;
    host::HybridAudioChannel channel { host };
    Link() { embedding::Messenger::link(host, app); }

    // Waiting spins an event loop until the reply is there, so the host's end can answer in this
    // same thread.
    MethodResult call(const QString& method, const QVariant& arguments = {})
    {
        return QCoro::waitFor(app.send(host::HybridAudioChannel::name(), method, arguments));
    }
    // A reply that is an error or not a map is logged and becomes an empty map, so the caller's
    // comparison fails on a missing key with the real reply in the log.
    QVariantMap map(const QString& method)
    {
        const MethodResult reply = call(method);
        if (!reply.isSuccess() || reply.value.typeId() != QMetaType::QVariantMap)
            qWarning() << method << reply;
        return reply.value.toMap();
    }
};

// Decodes little-endian 16-bit samples whatever the machine's byte order; an odd last byte would
// be ignored.
std::vector<std::int16_t> samplesOf(const QByteArray& pcm)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(pcm.size() / 2));
    if (!out.empty())
        qFromLittleEndian<std::int16_t>(pcm.constData(), static_cast<qsizetype>(out.size()), out.data());
    return out;
}

// RMS relative to full scale. A sine of amplitude 0.5 gives about 0.354, which is the figure to
// hold against the 0.3 threshold used for loud blocks.
double level(std::span<const std::int16_t> samples)
{
    double sum = 0;
    for (auto s : samples)
        sum += (s / 32768.0) * (s / 32768.0);
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Amplitude of one frequency at the fixed 16 kHz rate, independent of phase. It is exact only over
// whole periods, which 800-sample blocks give for the tones played here.
double toneAmplitude(std::span<const std::int16_t> values, double frequency)
{
    double re = 0;
    double im = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / 16000.0;
        re += values[i] / 32768.0 * std::cos(phase);
        im -= values[i] / 32768.0 * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(values.size());
}

// 50 ms blocks (800 samples, whole periods of 1 kHz and 500 Hz) whose level is at least `minLevel`.
std::vector<std::span<const std::int16_t>> loudBlocks(
    const std::vector<std::int16_t>& samples, double minLevel)
{
    std::vector<std::span<const std::int16_t>> out;
    // Blocks sit on a fixed grid from the first sample, and an incomplete one at the end is left
    // out. The returned spans point into the caller's vector, which must stay alive and unchanged
    // while they are used.
    for (std::size_t at = 0; at + 800 <= samples.size(); at += 800) {
        const std::span<const std::int16_t> block(samples.data() + at, 800);
        if (level(block) >= minLevel)
            out.push_back(block);
    }
    return out;
}

void pause(int ms)
{
    // Keeps processing events while it waits, unlike a plain sleep.
    QTest::qWait(ms);
}

// Takes until `done` says so or the time is up; returns every sample taken and the marks with
// their offsets made absolute.
struct Collected {
    std::vector<std::int16_t> samples;
    // Pairs of sample offset and time; the offset counts from the first sample of this collection.
    std::vector<std::pair<qint64, qint64>> marks;
    // The latest raw reply, from which callers read "healthy", "dropped", "now" and "total".
    QVariantMap last;
};

// The predicate is asked after each take, with everything gathered so far. Running out of time is
// not reported, so callers have to check the result themselves.
template <typename Done> Collected collect(Link& link, int timeoutMs, Done done)
{
    Collected out;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const QVariantMap taken = link.map(QStringLiteral("takeSystemAudio"));
        out.last = taken;
        const auto samples = samplesOf(taken.value(QStringLiteral("pcm")).toByteArray());
        const auto marks = taken.value(QStringLiteral("marks")).value<QList<qint64>>();
        // The list is flat: offset, time, offset, time. Offsets restart at zero with each take, so
        // the number of samples already collected is added, and this must happen before the new
        // samples are appended. With 960 collected, a mark at 320 becomes 1280.
        for (qsizetype i = 0; i + 1 < marks.size(); i += 2)
            out.marks.emplace_back(marks[i] + static_cast<qint64>(out.samples.size()), marks[i + 1]);
        out.samples.insert(out.samples.end(), samples.begin(), samples.end());
        if (done(out))
            break;
        pause(20);
    }
    return out;
}

} // namespace

class TestHybridAudioChannel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        bool ok = false;
        runTool(QStringLiteral("pactl"), { QStringLiteral("info") }, &ok);
        // Skipping in this function makes QtTest skip all the tests of the class, also those that
        // need no server.
        if (!ok)
            QSKIP("no sound server (run through scripts/with-test-services)");
    }

    void argumentTable_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<MethodResult>("expected");
        // Builds the expected refusal; the method's name is part of the message, so each row
        // checks that the right method answered.
        const auto bad = [](const char* method) {
            return MethodResult::error(QStringLiteral("bad_arguments"),
                QString::fromLatin1(method) + QStringLiteral(" erwartet kein Argument"));
        };
        QTest::newRow("start with a number")
            << QStringLiteral("startSystemAudio") << QVariant(5) << bad("startSystemAudio");
        QTest::newRow("take with a map")
            << QStringLiteral("takeSystemAudio") << QVariant(QVariantMap { { QStringLiteral("max"), 10 } })
            << bad("takeSystemAudio");
        QTest::newRow("stop with a text")
            << QStringLiteral("stopSystemAudio") << QVariant(QStringLiteral("now")) << bad("stopSystemAudio");
        QTest::newRow("form factor with a list")
            << QStringLiteral("outputFormFactor") << QVariant(QVariantList { 1 }) << bad("outputFormFactor");
        // False is a value, so it is refused just like a number; only an invalid QVariant counts
        // as no argument.
        QTest::newRow("form factor with false")
            << QStringLiteral("outputFormFactor") << QVariant(false) << bad("outputFormFactor");
        // Stopping with nothing running succeeds, so callers need not track whether a start went
        // through.
        QTest::newRow("stop without a stream")
            << QStringLiteral("stopSystemAudio") << QVariant() << MethodResult::success();
        QTest::newRow("unknown method")
            << QStringLiteral("volume") << QVariant() << MethodResult::notImplemented();
        QTest::newRow("method names are exact")
            << QStringLiteral("startsystemaudio") << QVariant() << MethodResult::notImplemented();
        QTest::newRow("diagnostic start not offered yet")
            << QStringLiteral("start")
            << QVariant(QVariantMap { { QStringLiteral("directory"), QStringLiteral("/tmp") } })
            << MethodResult::notImplemented();
        QTest::newRow("diagnostic state not offered yet")
            << QStringLiteral("isRecording") << QVariant() << MethodResult::notImplemented();
        // Only the error code is given, because argumentTable does not compare the message for
        // this one.
        QTest::newRow("a value the codec refuses")
            << QStringLiteral("startSystemAudio") << QVariant(QStringList { QStringLiteral("x") })
            << MethodResult::error(QStringLiteral("codec_error"));
    }
    void argumentTable()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        QFETCH(MethodResult, expected);
        // A new pair for each row, so no row can inherit a running stream from the one before.
        Link link;
        MethodResult reply = link.call(method, arguments);
        if (expected.errorCode == u"codec_error") {
            // The codec names the offending part in its own words.
            QCOMPARE(reply.errorCode, expected.errorCode);
            return;
        }
        QCOMPARE(reply, expected);
        // A refused start must not have opened the capture before its arguments were checked.
        QVERIFY(!link.channel.stream().isRunning());
    }

    // Without a start, the reply must still contain each key with its proper type, so the app can
    // read it without special cases.
    void takeWithoutStream()
    {
        Link link;
        const QVariantMap taken = link.map(QStringLiteral("takeSystemAudio"));
        QCOMPARE(taken.value(QStringLiteral("pcm")).typeId(), QMetaType::QByteArray);
        QVERIFY(taken.value(QStringLiteral("pcm")).toByteArray().isEmpty());
        QCOMPARE(taken.value(QStringLiteral("marks")).typeId(), QMetaType::fromType<QList<qint64>>().id());
        QCOMPARE(taken.value(QStringLiteral("healthy")), QVariant(false));
        QCOMPARE(taken.value(QStringLiteral("total")), QVariant(qint64(0)));
        QCOMPARE(taken.value(QStringLiteral("dropped")), QVariant(qint64(0)));
        QCOMPARE(taken.value(QStringLiteral("now")), QVariant(qint64(0)));
    }

    void packetsBecomeMarkPairsAndOverflowIsCounted()
    {
        // The sink as the capture thread calls it, on a clock of the test's own.
        std::int64_t clock = 1'000'000;
        // The lambda holds a reference to the test's clock variable, which therefore has to be
        // declared before the stream. The stream is never started, so no capture thread takes
        // part.
        host::audio::SystemAudioStream stream({}, [&clock] { return clock; });
        const std::vector<std::int16_t> packet(320, 5);
        stream.append(packet.data(), 320, 1'000'000);
        // 320 samples last 320 × 625 = 200,000 units, so this shorter packet follows the first one
        // without a gap.
        stream.append(packet.data(), 160, 1'200'000);
        auto taken = stream.take();
        // 480 samples of two bytes each. The second mark points at sample 320, where the second
        // packet begins.
        QCOMPARE(taken.pcm.size(), 960);
        QCOMPARE(taken.marks, (QList<qint64> { 0, 1'000'000, 320, 1'200'000 }));
        QCOMPARE(taken.total, 480);
        // Data appended by hand does not make a stream healthy that was not started.
        QVERIFY(!taken.healthy);
        // 12 s of 20 ms packets without a take: emptied once past 10 s, the newest ~2 s remain.
        for (int i = 0; i < 600; ++i)
            stream.append(packet.data(), 320, i * 200'000);
        taken = stream.take();
        // Counts overflows, not lost samples or packets.
        QCOMPARE(taken.dropped, 1);
        QCOMPARE(taken.marks.first(), 0);
        // 10 s are 160,000 samples, or 500 packets. The 501st goes past the limit and is discarded
        // together with the rest, which leaves 99 packets: 31,680 samples, just under 2 s.
        QCOMPARE(taken.pcm.size() / 2, (600 - 501) * 320);
        // The total keeps counting what an overflow threw away: 480 + 192,000 = 192,480.
        QCOMPARE(taken.total, 480 + 600 * 320);
        // A take right after a take: nothing.
        clock += 5'000'000;
        // Advancing the clock alone must not make the stream invent samples or marks.
        taken = stream.take();
        QVERIFY(taken.pcm.isEmpty() && taken.marks.isEmpty());
    }

    void playedToneArrivesAt16kHz()
    {
        // Created before the start, so it already is the default sink when the capture opens. The
        // form factor in its properties is what the channel reports as "Kopfhoerer".
        OwnSink sink(QStringLiteral("hybridtone"), QStringLiteral("device.form_factor=headphone"));
        QVERIFY(sink.isLoaded());
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("tone.wav"));
        bool ok = false;
        // 48 kHz stereo, 1 kHz at amplitude 0.5, then 7 kHz, which a 16 kHz stream still carries.
        runTool(QStringLiteral("sox"),
            { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"),
                QStringLiteral("2"), QStringLiteral("sine"), QStringLiteral("1000"), QStringLiteral("vol"),
                QStringLiteral("0.5") },
            &ok);
        QVERIFY(ok);

        Link link;
        QCOMPARE(link.call(QStringLiteral("outputFormFactor")),
            MethodResult::success(QStringLiteral("Kopfhoerer")));
        const QVariantMap started = link.map(QStringLiteral("startSystemAudio"));
        QCOMPARE(started.value(QStringLiteral("ok")), QVariant(true));
        QCOMPARE(started.value(QStringLiteral("formFactor")), QVariant(QStringLiteral("Kopfhoerer")));
        QCOMPARE(started.value(QStringLiteral("sampleRate")), QVariant(16000));
        // Comparing QVariants converts between number types, so the stored type needs a check of
        // its own.
        QCOMPARE(started.value(QStringLiteral("sampleRate")).typeId(), QMetaType::Int);
        // The refused second start must leave the first capture running; the rest of the test goes
        // on pulling from it.
        const QVariantMap again = link.map(QStringLiteral("startSystemAudio"));
        QCOMPARE(again,
            (QVariantMap { { QStringLiteral("ok"), false },
                { QStringLiteral("error"), QStringLiteral("Der Systemton laeuft schon") } }));

        QProcess player;
        player.start(QStringLiteral("paplay"),
            { QStringLiteral("--latency-msec=30"), QStringLiteral("-d"), sink.name(), wav });
        QVERIFY(player.waitForStarted());
        // Until 1 s of the tone has arrived (the stream carries silence before it). A busy test
        // server may run slower than real time and leave holes where its playback ran dry, so
        // the tone is judged in 50 ms blocks.
        const auto enough = [](const Collected& c) { return loudBlocks(c.samples, 0.3).size() >= 20; };
        // Waiting also for the player's end collects the whole tone, not just the first blocks
        // that suffice.
        Collected got = collect(link, 60000,
            [&](const Collected& c) { return enough(c) && player.state() == QProcess::NotRunning; });
        QVERIFY(player.state() == QProcess::NotRunning || player.waitForFinished(30000));
        // A block only partly filled with the tone can still count as loud: 0.354 × √0.72 is about
        // 0.3, so roughly 72 % is enough. That is why not every block has to pass the stricter
        // check below.
        const auto blocks = loudBlocks(got.samples, 0.3);
        QVERIFY2(blocks.size() >= 20, qPrintable(QString::number(blocks.size())));
        int clean = 0;
        for (const auto& block : blocks) {
            // 1 kHz at the played level (amplitude 0.5), and nothing else: the tone carries the energy.
            const double amplitude = toneAmplitude(block, 1000);
            const double rms = level(block);
            // A pure sine has a mean square of A² / 2, which is 0.125 here. Requiring 98 % of the
            // block's energy in that term leaves at most 2 % for noise, distortion or gaps.
            if (std::abs(amplitude - 0.5) < 0.02 && amplitude * amplitude / 2 > 0.98 * rms * rms)
                ++clean;
        }
        QVERIFY2(clean >= 15, qPrintable(QString::number(clean)));

        // Marks: pairs with rising offsets; their times follow the samples at 625 × 100 ns each.
        QVERIFY(got.marks.size() > 20);
        for (std::size_t i = 1; i < got.marks.size(); ++i) {
            QVERIFY(got.marks[i].first > got.marks[i - 1].first);
            // For 320 samples between two marks, 200,000 units are expected. The tolerance is 20
            // ms for each pair, which allows for jitter in the capture times.
            const qint64 expected = (got.marks[i].first - got.marks[i - 1].first) * 625;
            const qint64 actual = got.marks[i].second - got.marks[i - 1].second;
            QVERIFY2(std::abs(actual - expected) < 200'000,
                qPrintable(QStringLiteral("%1 %2").arg(actual).arg(expected)));
        }
        const QVariantMap last = got.last;
        QCOMPARE(last.value(QStringLiteral("healthy")), QVariant(true));
        QCOMPARE(last.value(QStringLiteral("dropped")), QVariant(qint64(0)));
        QVERIFY(last.value(QStringLiteral("total")).toLongLong() >= static_cast<qint64>(got.samples.size()));

        // A take right after a take: nothing new, the clock still runs.
        const QVariantMap a = link.map(QStringLiteral("takeSystemAudio"));
        const QVariantMap b = link.map(QStringLiteral("takeSystemAudio"));
        // Up to 1600 samples, or 100 ms, may still arrive between the two calls because the
        // capture thread keeps running.
        QVERIFY(b.value(QStringLiteral("pcm")).toByteArray().size() <= 2 * 1600);
        QVERIFY(b.value(QStringLiteral("now")).toLongLong() > a.value(QStringLiteral("now")).toLongLong());
        QCOMPARE(link.call(QStringLiteral("stopSystemAudio")), MethodResult::success());
        QCOMPARE(
            link.map(QStringLiteral("takeSystemAudio")).value(QStringLiteral("healthy")), QVariant(false));
    }

    // A stop, a close (dispose) or a sign-out (the capture dropped) while the hybrid capture waits
    // for the host's start: the host's capture ends up stopped, so the next recording gets its
    // system audio. The microphone is scripted; channel, host stream and sound server are real.
    void hybridStartOvertakenLeavesTheHostStopped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("stop") << QStringLiteral("stop");
        QTest::newRow("close") << QStringLiteral("dispose");
        QTest::newRow("sign-out") << QStringLiteral("drop");
    }
    // The steps are: begin the start and leave it waiting, interrupt it in one of three ways, let
    // it finish, then check that the host's stream is stopped and can be started again.
    void hybridStartOvertakenLeavesTheHostStopped()
    {
        QFETCH(QString, how);
        // Declared before the capture, which holds a reference to its app messenger and must be
        // gone before it.
        Link link;
        QTemporaryDir dir;
        auto microphone = std::make_unique<testing::ScriptedMicCapture>();
        // Ownership moves into the capture on the next lines. This pointer is kept only to look at
        // the microphone's state and is valid as long as the capture lives.
        testing::ScriptedMicCapture* mic = microphone.get();
        auto capture = std::make_unique<system_audio::HybridMicCapture>(std::move(microphone),
            std::make_unique<system_audio::SystemAudioCapture>(link.app),
            std::make_unique<system_audio::IoHybridLog>(dir.path()),
            std::make_unique<system_audio::IoHybridProbe>(dir.path(), false));
        bool settled = false;
        bool cancelled = false;
        // The coroutine reaches its captures through this lambda object, so the lambda must stay
        // in scope until the coroutine has finished. Calling a temporary lambda would leave it
        // with dangling references.
        auto starting = [&]() -> QCoro::Task<> {
            try {
                // The task is taken out before the wait, so once suspended this coroutine no
                // longer touches the capture pointer, which the "drop" case resets in the
                // meantime.
                auto task = capture->start(16000, std::nullopt);
                co_await std::move(task);
            } catch (const recording::RecordingException&) {
                cancelled = true;
            }
            // Reached after both success and cancellation, so it says only that the start is over,
            // not how it ended.
            settled = true;
        };
        // The coroutine runs at once, up to its first real suspension, so the start is already
        // under way when this line returns.
        auto startTask = starting();
        // If the start had completed already, the interruptions below would test an ordinary stop
        // instead of an overtaken start.
        QVERIFY(!settled); // waiting for the host's answer
        if (how == u"stop") {
            QCoro::waitFor(capture->stop());
        } else if (how == u"dispose") {
            QCoro::waitFor(capture->dispose());
        } else {
            // Destroys the capture, and the microphone with it, while its start is still
            // suspended.
            capture.reset();
            mic = nullptr;
        }
        // Also a dropped capture's start runs to its end (the host answers and is stopped again).
        QTRY_VERIFY_WITH_TIMEOUT(settled, 10000);
        // After "drop" there is no object left to ask, so that case is judged only by the host's
        // stream below.
        if (capture) {
            // The start learns that it was overtaken, and nothing of it keeps running.
            QVERIFY(cancelled);
            QVERIFY(!capture->isRunning());
            QVERIFY(!mic->running);
        }
        // The host's stop may come after the start has settled, so its state is polled while
        // events are processed.
        QTRY_VERIFY_WITH_TIMEOUT(!link.channel.stream().isRunning(), 10000);
        // A stream left behind would answer this with "ok" false and the "laeuft schon" error.
        const QVariantMap again = link.map(QStringLiteral("startSystemAudio"));
        QCOMPARE(again.value(QStringLiteral("ok")), QVariant(true));
        QCOMPARE(link.call(QStringLiteral("stopSystemAudio")), MethodResult::success());
    }

    void sinkUnloadedMidCapture()
    {
        OwnSink keep(QStringLiteral("hybridkeep"));
        // The sink created last is the default, so the capture records from this one, while the
        // other keeps a sink available after it is unloaded.
        OwnSink gone(QStringLiteral("hybridgone"));
        QVERIFY(keep.isLoaded() && gone.isLoaded());
        Link link;
        QCOMPARE(link.map(QStringLiteral("startSystemAudio")).value(QStringLiteral("ok")), QVariant(true));
        // 3200 samples are 0.2 s, enough to show that the capture really delivers before its
        // source is taken away.
        Collected got = collect(link, 5000, [](const Collected& c) { return c.samples.size() > 3200; });
        QVERIFY(got.samples.size() > 3200);
        // Unloading also clears the module id, so the destructor does not unload the same module a
        // second time.
        gone.unload();
        // Here the wait is for the health flag to drop; whatever samples still arrive do not
        // matter.
        got = collect(link, 5000,
            [](const Collected& c) { return c.last.value(QStringLiteral("healthy")) == QVariant(false); });
        QCOMPARE(got.last.value(QStringLiteral("healthy")), QVariant(false));
        // Formally still running until stopped; a new start after the stop works on the new default.
        QCOMPARE(link.map(QStringLiteral("startSystemAudio")).value(QStringLiteral("error")),
            QVariant(QStringLiteral("Der Systemton laeuft schon")));
        // An explicit stop is needed even after the source has died, since the start above was
        // refused.
        QCOMPARE(link.call(QStringLiteral("stopSystemAudio")), MethodResult::success());
        QCOMPARE(link.map(QStringLiteral("startSystemAudio")).value(QStringLiteral("ok")), QVariant(true));
        got = collect(link, 5000, [](const Collected& c) { return c.samples.size() > 3200; });
        QVERIFY(got.samples.size() > 3200);
        QCOMPARE(got.last.value(QStringLiteral("healthy")), QVariant(true));
    }

    void followsDefaultSinkSwitch()
    {
        OwnSink first(QStringLiteral("hybridfirst"));
        Link link;
        QCOMPARE(link.map(QStringLiteral("startSystemAudio")).value(QStringLiteral("ok")), QVariant(true));
        // Created while the capture is running, so the stream has to move by itself; the test does
        // not restart it.
        OwnSink second(QStringLiteral("hybridsecond")); // becomes the default
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("tone.wav"));
        runTool(QStringLiteral("sox"),
            { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                QStringLiteral("2"), wav, QStringLiteral("synth"), QStringLiteral("1.5"),
                QStringLiteral("sine"), QStringLiteral("500"), QStringLiteral("vol"),
                QStringLiteral("0.5") });
        // Wait until the capture reads the new sink's monitor.
        const auto recordsFromSecond = [&] {
            // Looked up again with each poll, and left empty until the new sink's monitor is
            // listed, in which case the search below matches nothing.
            QString index;
            const QString sources = runTool(QStringLiteral("pactl"),
                { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources") });
            for (const QString& line : sources.split(QLatin1Char('\n'))) {
                // The short listing is separated by tabs: index first, then name.
                const QStringList fields = line.split(QLatin1Char('\t'));
                if (fields.size() > 1 && fields[1] == second.name() + QStringLiteral(".monitor"))
                    index = fields[0];
            }
            const QString outputs = runTool(QStringLiteral("pactl"),
                { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs") });
            for (const QString& line : outputs.split(QLatin1Char('\n'))) {
                // For record streams, the second field is the index of the source being read and
                // the fourth the driver. Asking for the native protocol leaves out streams that
                // server modules opened.
                const QStringList fields = line.split(QLatin1Char('\t'));
                if (!index.isEmpty() && fields.size() > 3 && fields[1] == index
                    && fields[3] == u"protocol-native.c")
                    return true;
            }
            return false;
        };
        // The tone lasts only 1.5 s, so it must not be played before the capture has moved, or its
        // beginning could be missed.
        QTRY_VERIFY_WITH_TIMEOUT(recordsFromSecond(), 20000);
        QProcess player;
        player.start(QStringLiteral("paplay"),
            { QStringLiteral("--latency-msec=30"), QStringLiteral("-d"), second.name(), wav });
        // Six blocks are 0.3 s of the 1.5 s tone, which leaves room for holes in the playback.
        const Collected got = collect(
            link, 60000, [&](const Collected& c) { return loudBlocks(c.samples, 0.3).size() >= 6; });
        QVERIFY(player.state() == QProcess::NotRunning || player.waitForFinished(30000));
        QVERIFY2(loudBlocks(got.samples, 0.3).size() >= 6, "what the new default sink plays arrives");
        // The switch must not show up as a failure of the stream.
        QCOMPARE(got.last.value(QStringLiteral("healthy")), QVariant(true));
    }

    void monitorSilentForThreeSeconds()
    {
        OwnSink sink(QStringLiteral("hybridquiet"));
        Link link;
        QCOMPARE(link.map(QStringLiteral("startSystemAudio")).value(QStringLiteral("ok")), QVariant(true));
        Collected before = collect(link, 5000, [](const Collected& c) { return c.samples.size() > 3200; });
        QVERIFY(before.samples.size() > 3200);
        // Suspending stops the sink's monitor from delivering, without removing the sink as
        // sinkUnloadedMidCapture does.
        runTool(
            QStringLiteral("pactl"), { QStringLiteral("suspend-sink"), sink.name(), QStringLiteral("1") });
        const qint64 nowBefore = before.last.value(QStringLiteral("now")).toLongLong();
        // The predicate is never true, so this pulls for the full 3 s.
        Collected quiet = collect(link, 3000, [](const Collected&) { return false; });
        runTool(
            QStringLiteral("pactl"), { QStringLiteral("suspend-sink"), sink.name(), QStringLiteral("0") });
        // Nothing (or next to nothing) arrived, the stream stayed healthy and its clock ran on.
        QVERIFY2(quiet.samples.size() < 16000, qPrintable(QString::number(quiet.samples.size())));
        QCOMPARE(quiet.last.value(QStringLiteral("healthy")), QVariant(true));
        // 3 s are 30,000,000 units. The slack of 0.1 s covers the pause between the last take and
        // the end of the collection.
        QVERIFY(quiet.last.value(QStringLiteral("now")).toLongLong() - nowBefore >= 29'000'000);
        // Afterwards audio flows again and its time shows the gap.
        Collected after = collect(link, 10000, [](const Collected& c) { return c.samples.size() > 8000; });
        QVERIFY(after.samples.size() > 8000);
        // The code below reads the last mark of these lists, which needs them to be non-empty.
        QVERIFY(!before.marks.empty() && !after.marks.empty());
        // The last time stamped before audio resumed: from the quiet phase if anything trickled in
        // then, otherwise from before the suspension.
        const qint64 lastBefore
            = quiet.marks.empty() ? before.marks.back().second : quiet.marks.back().second;
        // The gap of at least 2.5 s is demanded only when no packet arrived during the suspension;
        // with stray marks in between, its length cannot be judged this way.
        QVERIFY2(after.marks.back().second - lastBefore >= 25'000'000 || !quiet.marks.empty(),
            qPrintable(QString::number(after.marks.back().second - lastBefore)));
    }

    void overflowWhenNobodyPulls()
    {
        OwnSink sink(QStringLiteral("hybridfull"));
        Link link;
        QCOMPARE(link.map(QStringLiteral("startSystemAudio")).value(QStringLiteral("ok")), QVariant(true));
        // Nobody pulls until the capture thread has appended 12 s (waiting for the data: a busy
        // test server runs slower than real time).
        QElapsedTimer timer;
        timer.start();
        // A plain sleep is enough, as the samples are appended by the capture thread and not by
        // this thread's event loop. The total also counts discarded samples, so it can pass the 10
        // s limit.
        while (link.channel.stream().total() < 12 * 16000 && timer.elapsed() < 90000)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QVERIFY(link.channel.stream().total() >= 12 * 16000);
        const QVariantMap taken = link.map(QStringLiteral("takeSystemAudio"));
        // The buffer overflows once just past 10 s, and the next overflow would need another 10 s,
        // so a take soon after 12 s sees exactly one.
        QCOMPARE(taken.value(QStringLiteral("dropped")), QVariant(qint64(1)));
        const auto pcm = taken.value(QStringLiteral("pcm")).toByteArray();
        const auto marks = taken.value(QStringLiteral("marks")).value<QList<qint64>>();
        // The newest ~2 s remain; never more than 10 s and a packet.
        QVERIFY2(pcm.size() / 2 <= 3 * 16000, qPrintable(QString::number(pcm.size() / 2)));
        // At least 1 s must be left, which shows that recording went on after the buffer was
        // emptied.
        QVERIFY(pcm.size() / 2 >= 16000);
        // Offsets count from the first sample still held, not from the start of the capture.
        QCOMPARE(marks.first(), 0);
        QVERIFY(taken.value(QStringLiteral("total")).toLongLong() >= 12 * 16000);
    }
};

QTEST_GUILESS_MAIN(TestHybridAudioChannel)
#include "test_hybrid_audio_channel.moc"
