// The hybrid capture's processing on scripted input: the microphone is a capture the test feeds
// chunk by chunk, and the host's end of "mebrix/hybrid_audio" is a stand-in that answers with
// prepared system audio, so that alignment, loss and pause can be set up exactly. The real host
// channel and sound server are exercised by test_hybrid_end_to_end.
#include "recording/robust_mic_capture.h"
#include "system_audio/hybrid_mic_capture.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <random>

using namespace mebrix;
using namespace mebrix::system_audio;

namespace {

class ScriptedMic final : public recording::MicCapture {
public:
    QCoro::Task<recording::MicStream> start(int, std::optional<QString>) override
    {
        stream = std::make_unique<recording::ChunkStream>();
        co_return recording::MicStream { stream.get(), 16000 };
    }
    QCoro::Task<> stop() override
    {
        stopped = true;
        co_return;
    }
    QCoro::Task<> dispose() override { co_return; }
    QCoro::Task<QList<recording::AudioInputDevice>> listDevices() override
    {
        co_return QList<recording::AudioInputDevice> { { QStringLiteral("mic"), QStringLiteral("Test") } };
    }
    void push(std::span<const std::int16_t> samples)
    {
        QByteArray bytes(static_cast<qsizetype>(samples.size() * 2), Qt::Uninitialized);
        qToLittleEndian<std::int16_t>(samples.data(), static_cast<qsizetype>(samples.size()), bytes.data());
        stream->push(bytes);
    }
    std::unique_ptr<recording::ChunkStream> stream;
    bool stopped = false;
};

// The host's end of the channel with prepared answers.
struct StandInHost {
    embedding::Messenger messenger;
    QVariantMap startReply { { QStringLiteral("ok"), true },
        { QStringLiteral("formFactor"), QStringLiteral("Lautsprecher") },
        { QStringLiteral("sampleRate"), 16000 } };
    QList<QVariantMap> takes;
    QStringList calls;
    std::int64_t produced = 0;
    // With no answer prepared, a poll finds the host's clock this much (100 ns) further on than the
    // last answer said; zero leaves the clock out of the answer.
    std::int64_t idleStep = 0;
    qint64 lastNow = 0;

    StandInHost()
    {
        messenger.setHandler(QString::fromLatin1(kHybridAudioChannel),
            [this](QString method, QVariant) -> QCoro::Task<embedding::MethodResult> {
                calls << method;
                if (method == u"startSystemAudio")
                    co_return embedding::MethodResult::success(startReply);
                if (method == u"outputFormFactor")
                    co_return embedding::MethodResult::success(QStringLiteral("Kopfhoerer"));
                if (method == u"takeSystemAudio") {
                    if (takes.isEmpty()) {
                        QVariantMap idle { { QStringLiteral("healthy"), true } };
                        if (idleStep > 0) {
                            lastNow += idleStep;
                            idle.insert(QStringLiteral("now"), lastNow);
                        }
                        co_return embedding::MethodResult::success(idle);
                    }
                    const QVariantMap answer = takes.takeFirst();
                    lastNow = answer.value(QStringLiteral("now")).toLongLong();
                    co_return embedding::MethodResult::success(answer);
                }
                co_return embedding::MethodResult::success();
            });
    }
    // One packet of system audio that follows the previous one on the host's clock. The answer's
    // clock is the time line's alignment ahead of the packet's end: the microphone's chunk, fed with
    // the packet, comes that long after its capture, so that both line up as the capture aligns them.
    void queue(std::span<const std::int16_t> samples, bool healthy = true)
    {
        const qint64 time = produced * 625;
        produced += static_cast<std::int64_t>(samples.size());
        queueAt(samples, time, (produced + SystemAudioTimeline::kAlignment) * 625, healthy);
    }
    // A poll's answer: `samples` captured from `time`, the host's clock at `now` (100 ns).
    void queueAt(std::span<const std::int16_t> samples, qint64 time, qint64 now, bool healthy = true)
    {
        QByteArray pcm(static_cast<qsizetype>(samples.size() * 2), Qt::Uninitialized);
        if (!samples.empty())
            qToLittleEndian<std::int16_t>(samples.data(), static_cast<qsizetype>(samples.size()), pcm.data());
        takes << QVariantMap { { QStringLiteral("pcm"), pcm },
            { QStringLiteral("marks"), QVariant::fromValue(QList<qint64> { 0, time }) },
            { QStringLiteral("healthy"), healthy }, { QStringLiteral("now"), now } };
    }
    int count(const QString& method) const { return static_cast<int>(calls.count(method)); }
};

template <typename T> T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

std::vector<std::int16_t> noise(std::size_t count, double amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, amplitude * 32768.0);
    std::vector<std::int16_t> out(count);
    for (auto& s : out)
        s = static_cast<std::int16_t>(std::clamp(normal(random), -32767.0, 32767.0));
    return out;
}

struct Rig {
    QTemporaryDir dir;
    StandInHost host;
    ScriptedMic* mic = nullptr;
    IoHybridLog* log = nullptr;
    std::unique_ptr<HybridMicCapture> capture;
    QList<QByteArray> output;
    bool ended = false;

    Rig()
    {
        auto microphone = std::make_unique<ScriptedMic>();
        mic = microphone.get();
        auto ioLog = std::make_unique<IoHybridLog>(dir.path());
        log = ioLog.get();
        capture = std::make_unique<HybridMicCapture>(std::move(microphone),
            std::make_unique<SystemAudioCapture>(host.messenger), std::move(ioLog),
            std::make_unique<IoHybridProbe>(dir.path(), false));
    }
    void start()
    {
        const auto stream = await(capture->start(16000, std::nullopt));
        QObject::connect(stream.chunks, &recording::ChunkStream::chunk, stream.chunks,
            [this](const QByteArray& b) { output << b; });
        QObject::connect(
            stream.chunks, &recording::ChunkStream::finished, stream.chunks, [this] { ended = true; });
    }
    // Feeds one microphone chunk and waits until its mix came out.
    void feed(std::span<const std::int16_t> samples)
    {
        const auto before = output.size();
        mic->push(samples);
        QTRY_VERIFY_WITH_TIMEOUT(output.size() > before, 2000);
    }
    bool logHas(const QString& text) const
    {
        return std::any_of(
            log->lines().begin(), log->lines().end(), [&](const QString& l) { return l.contains(text); });
    }
};

} // namespace

class TestHybridMicCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mixesAlignedSystemAudioAndFindsTheEcho()
    {
        Rig rig;
        rig.start();
        QVERIFY(rig.capture->systemAudioStarted());
        QVERIFY(rig.capture->systemAvailable());
        QCOMPARE(rig.capture->mode(), hybrid::HybridMode::mixed);
        // Far side: noise. Microphone: the near side plus the far side 30 ms (480 samples) later at half
        // level.
        const auto far = noise(4 * 32000 + 480, 0.1, 1);
        const auto near = noise(4 * 32000, 0.02, 2);
        for (int chunk = 0; chunk < 400; ++chunk) {
            const auto offset = static_cast<std::size_t>(chunk * 320);
            rig.host.queue(std::span(far).subspan(offset + 480, 320));
            std::vector<std::int16_t> microphone(320);
            for (std::size_t i = 0; i < 320; ++i)
                microphone[i] = static_cast<std::int16_t>(near[offset + i] + far[offset + i] / 2);
            rig.feed(microphone);
        }
        QCOMPARE(rig.output.size(), 400);
        for (const auto& bytes : rig.output)
            QCOMPARE(bytes.size(), 640);
        QCOMPARE(rig.capture->position(), 400 * 320);
        QCOMPARE(rig.capture->windowCount(), 4);
        QVERIFY(rig.capture->systemLevel() > 0.05);
        QVERIFY(rig.logHas(QStringLiteral("Wahl des Nutzers: mixed")));
        QVERIFY(rig.logHas(QStringLiteral("Feste Betriebsart: mixed")));
        QVERIFY(rig.logHas(QStringLiteral("Fenster 2: Echoanteil ")));
        QVERIFY(rig.logHas(QStringLiteral(", Betriebsart mixed, Versatz 30.0 ms")));
        QVERIFY(!rig.logHas(QStringLiteral("Systemton nicht verfuegbar")));
        QVERIFY(rig.log->lines().at(2) == QStringLiteral("Ausgabegeraet: speakers"));

        await(rig.capture->stop());
        QVERIFY(rig.ended);
        QVERIFY(rig.mic->stopped);
        QCOMPARE(rig.host.count(QStringLiteral("stopSystemAudio")), 1);
        QVERIFY(
            rig.logHas(QStringLiteral("Systemton: gelesen 128000, gefuellt 0, uebersprungen 0, zu spaet 0")));
        QVERIFY(rig.log->path().has_value());
        QVERIFY(QFile::exists(*rig.log->path()));
    }

    void withoutSystemAudioTheMicrophoneGoesOn()
    {
        Rig rig;
        rig.host.startReply
            = { { QStringLiteral("ok"), false }, { QStringLiteral("error"), QStringLiteral("kaputt") } };
        rig.start();
        QVERIFY(!rig.capture->systemAudioStarted());
        QVERIFY(!rig.capture->systemAvailable());
        QCOMPARE(rig.host.count(QStringLiteral("outputFormFactor")), 1);
        QVERIFY(rig.logHas(QStringLiteral("Systemton nicht verfuegbar, Aufnahme laeuft nur mit Mikrofon")));
        QCOMPARE(rig.log->lines().at(2), QStringLiteral("Ausgabegeraet: headphones"));
        QCOMPARE(rig.log->lines().at(3), QStringLiteral("Systemton: nicht verfuegbar"));
        const auto microphone = noise(320, 0.1, 3);
        rig.feed(microphone);
        QCOMPARE(rig.host.count(QStringLiteral("takeSystemAudio")), 0);
        QCOMPARE(rig.capture->mode(), hybrid::HybridMode::mixed);
        await(rig.capture->stop());
        QCOMPARE(rig.host.count(QStringLiteral("stopSystemAudio")), 0);
    }

    void lossOfSystemAudioSwitchesItOff()
    {
        Rig rig;
        rig.start();
        QSignalSpy revisions(rig.capture.get(), &HybridMicCapture::revisionChanged);
        const auto samples = noise(320, 0.1, 4);
        rig.host.queue(samples);
        rig.feed(samples);
        rig.host.queue(samples, false);
        rig.feed(samples);
        QVERIFY(!rig.capture->systemAvailable());
        QVERIFY(rig.capture->systemAudioStarted()); // the meeting still started with it
        QVERIFY(rig.logHas(QStringLiteral("Systemton ausgefallen, weiter nur mit Mikrofon")));
        QCOMPARE(rig.host.count(QStringLiteral("stopSystemAudio")), 1);
        QCOMPARE(revisions.size(), 3); // two chunks and the loss
        rig.feed(samples);
        QCOMPARE(rig.host.count(QStringLiteral("takeSystemAudio")), 2);
        QCOMPARE(rig.output.size(), 3);
        await(rig.capture->stop());
        QCOMPARE(rig.host.count(QStringLiteral("stopSystemAudio")), 1);
    }

    void pauseSendsSilenceWithoutPolling()
    {
        Rig rig;
        rig.start();
        const auto samples = noise(320, 0.1, 5);
        rig.host.queue(samples);
        rig.feed(samples);
        rig.capture->setPaused(true);
        rig.capture->setPaused(true); // no change, no line
        rig.feed(samples);
        QCOMPARE(rig.output.last(), QByteArray(640, '\0'));
        QCOMPARE(rig.capture->position(), 320);
        QCOMPARE(rig.host.count(QStringLiteral("takeSystemAudio")), 1);
        rig.capture->setPaused(false);
        rig.host.queue(samples);
        rig.feed(samples);
        QCOMPARE(rig.capture->position(), 640);
        QCOMPARE(rig.log->lines().filter(QStringLiteral("Pause an")).size(), 1);
        QVERIFY(rig.logHas(QStringLiteral("Pause aus")));
        await(rig.capture->stop());
    }

    void chunksLeaveInArrivalOrder()
    {
        // Several chunks arrive before the first poll is answered: the mixes keep their order.
        Rig rig;
        rig.start();
        for (int i = 0; i < 6; ++i) {
            const std::vector<std::int16_t> value(320, static_cast<std::int16_t>(i % 2 == 0 ? 1000 : -1000));
            rig.mic->push(value);
        }
        QTRY_COMPARE(rig.output.size(), 6);
        for (int i = 0; i < 6; ++i) {
            const auto sample = qFromLittleEndian<std::int16_t>(rig.output[i].constData() + 600);
            QVERIFY(i % 2 == 0 ? sample > 0 : sample < 0);
        }
        await(rig.capture->stop());
    }

    void lateSystemAudioIsWaitedForAndPlaced()
    {
        // The microphone is silent, the far side plays noise. For 400 ms the host's polls bring no
        // system audio, then all of it at once: the chunks of that time wait and carry it.
        Rig rig;
        rig.start();
        const auto far = noise(60 * 320, 0.1, 7);
        const std::vector<std::int16_t> silence(320, 0);
        std::int64_t delivered = 0;
        const auto poll = [&](int chunk, bool bringsAudio) {
            const std::int64_t mic = (chunk + 1) * 320; // microphone samples after this chunk
            const std::int64_t upTo = bringsAudio ? mic : delivered;
            rig.host.queueAt(std::span(far).subspan(static_cast<std::size_t>(delivered),
                                 static_cast<std::size_t>(upTo - delivered)),
                delivered * 625, (mic + SystemAudioTimeline::kAlignment) * 625);
            delivered = upTo;
        };
        for (int chunk = 0; chunk < 20; ++chunk) {
            poll(chunk, true);
            rig.feed(silence);
        }
        // While chunks wait the capture also polls on its own (those answers bring nothing new):
        // the chunk's poll is done once its prepared answer is taken.
        for (int chunk = 20; chunk < 40; ++chunk) {
            poll(chunk, false);
            rig.mic->push(silence);
            QTRY_VERIFY(rig.host.takes.isEmpty());
            QTest::qWait(5);
            QCOMPARE(rig.output.size(), 20); // waiting for its system audio
        }
        QVERIFY(rig.capture->timeline().lead() > SystemAudioTimeline::kMinLead);
        poll(40, true);
        rig.mic->push(silence);
        QTRY_COMPARE(rig.output.size(), 41);
        for (qsizetype i = 0; i < rig.output.size(); ++i) {
            double sum = 0;
            for (qsizetype at = 0; at + 1 < rig.output[i].size(); at += 2) {
                const double v = qFromLittleEndian<std::int16_t>(rig.output[i].constData() + at) / 32768.0;
                sum += v * v;
            }
            QVERIFY2(std::sqrt(sum / 320) > 0.01, qPrintable(QStringLiteral("chunk %1 is silent").arg(i)));
        }
        QCOMPARE(rig.capture->timeline().late(), 0);
        QVERIFY(rig.capture->timeline().maxLead() >= 400 * 16);
        QVERIFY(rig.logHas(QStringLiteral("Vorlauf ")));

        // Chunks still waiting at the stop are handed on with what there is.
        for (int chunk = 41; chunk < 45; ++chunk) {
            poll(chunk, false);
            rig.mic->push(silence);
            QTRY_VERIFY(rig.host.takes.isEmpty());
        }
        await(rig.capture->stop());
        QVERIFY(rig.ended);
        QCOMPARE(rig.output.size(), 45);
        QCOMPARE(rig.capture->timeline().readCount(), 45 * 320);
    }

    void waitingChunksLeaveWhenTheMicrophoneFallsSilent_data()
    {
        QTest::addColumn<bool>("audioComes");
        QTest::newRow("their system audio arrives later") << true;
        QTest::newRow("no more system audio") << false;
    }
    void waitingChunksLeaveWhenTheMicrophoneFallsSilent()
    {
        // A burst of five chunks whose system audio is still on its way, then the microphone
        // delivers nothing more (a headset dropping out): the chunks are handed on all the same,
        // once their audio is there or the lead has passed, each once and in order.
        QFETCH(bool, audioComes);
        Rig rig;
        rig.start();
        const auto far = noise(20 * 320, 0.1, 8);
        const std::vector<std::int16_t> silence(320, 0);
        for (int chunk = 0; chunk < 10; ++chunk) {
            rig.host.queue(std::span(far).subspan(static_cast<std::size_t>(chunk * 320), 320));
            rig.feed(silence);
        }
        // 100 ms later the burst; the system audio of that time has not come yet.
        const std::int64_t burstEnd = rig.host.produced + 5 * 320;
        for (int i = 0; i < 5; ++i)
            rig.host.queueAt({}, rig.host.produced * 625, (burstEnd + SystemAudioTimeline::kAlignment) * 625);
        for (int i = 0; i < 5; ++i) {
            const std::vector<std::int16_t> value(320, static_cast<std::int16_t>(i % 2 == 0 ? 1000 : -1000));
            rig.mic->push(audioComes ? silence : value);
        }
        QTRY_VERIFY(rig.host.takes.isEmpty());
        QCOMPARE(rig.output.size(), 10); // waiting for their system audio
        if (audioComes)
            rig.host.queueAt(std::span(far).subspan(10 * 320, 5 * 320), rig.host.produced * 625,
                (burstEnd + SystemAudioTimeline::kAlignment + 320) * 625);
        rig.host.idleStep = 20 * 10'000; // the host's clock runs on, 20 ms a poll
        QTRY_COMPARE_WITH_TIMEOUT(rig.output.size(), 15, 10000);
        for (int i = 10; i < 15; ++i) {
            const auto* bytes = rig.output[i].constData();
            double sum = 0;
            for (qsizetype at = 0; at + 1 < rig.output[i].size(); at += 2) {
                const double v = qFromLittleEndian<std::int16_t>(bytes + at) / 32768.0;
                sum += v * v;
            }
            if (audioComes) {
                QVERIFY2(std::sqrt(sum / 320) > 0.01, qPrintable(QStringLiteral("chunk %1 is silent").arg(i)));
            } else {
                const auto sample = qFromLittleEndian<std::int16_t>(bytes + 600);
                QVERIFY(i % 2 == 0 ? sample > 0 : sample < 0);
            }
        }
        QCOMPARE(rig.capture->timeline().late(), 0);
        QCOMPARE(rig.capture->timeline().waiting(), std::size_t(0));
        await(rig.capture->stop());
        QCOMPARE(rig.output.size(), 15);
        QCOMPARE(rig.capture->timeline().readCount(), 15 * 320);
    }

    void settingOffGivesThePlainMicrophone()
    {
        embedding::Messenger messenger;
        QStringList calls;
        messenger.setHandler(QString::fromLatin1(kHybridAudioChannel),
            [&](QString method, QVariant) -> QCoro::Task<embedding::MethodResult> {
                calls << method;
                co_return embedding::MethodResult::success();
            });
        auto plain = createRecordingCapture(messenger, false, false);
        QVERIFY(qobject_cast<recording::RobustMicCapture*>(plain.get()));
        auto hybrid = createRecordingCapture(messenger, true, false);
        auto* capture = qobject_cast<HybridMicCapture*>(hybrid.get());
        QVERIFY(capture);
        QVERIFY(qobject_cast<recording::RobustMicCapture*>(capture->inner()));
        QVERIFY(hybrid->findChild<recording::RobustMicCapture*>());
        QVERIFY(calls.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHybridMicCapture)
#include "test_hybrid_mic_capture.moc"
