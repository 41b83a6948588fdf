// A hybrid recording end to end on the test sound server: the far side of a call plays into the
// default sink; the virtual microphone hears the near side and the far side again 55 ms later and
// quieter (the room's echo), then, later in the same recording, 70 ms later. The recording runs
// through RecordingSession, the hybrid capture and the host's real channel to the emulator.
#include "call_player.h"
#include "host/hybrid_audio_channel.h"
#include "host_audio/sound_server.h"
#include "recording/recording_contract.h"
#include "recording/recording_session.h"
#include "recording/robust_mic_capture.h"
#include "recording/wav_spool.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "system_audio/hybrid_mic_capture.h"

#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;
using namespace mebrix;
using mebrix::testing::Emulator;
using mebrix::testing::OwnSink;
using mebrix::testing::run;
using mebrix::testing::runTool;

namespace {

double levelOf(const QByteArray& pcm, qsizetype from, qsizetype count)
{
    double sum = 0;
    qsizetype n = 0;
    for (qsizetype i = from; i < from + count && 2 * i + 1 < pcm.size(); ++i, ++n) {
        const double v = qFromLittleEndian<qint16>(pcm.constData() + 2 * i) / 32768.0;
        sum += v * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

struct Track {
    std::vector<std::int16_t> samples;
    int rate = 0;
};

// The samples of a mono 16-bit WAV file as the speech synthesiser writes it.
Track trackOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (bytes.size() < 44 || data < 0 || qFromLittleEndian<quint16>(bytes.constData() + 22) != 1)
        return {};
    Track track;
    track.rate = static_cast<int>(qFromLittleEndian<quint32>(bytes.constData() + 24));
    for (qsizetype at = data + 8; at + 1 < bytes.size(); at += 2)
        track.samples.push_back(qFromLittleEndian<qint16>(bytes.constData() + at));
    return track;
}

void mixInto(
    std::vector<std::int16_t>& into, const std::vector<std::int16_t>& samples, size_t from, double gain)
{
    for (size_t i = 0; i < samples.size() && from + i < into.size(); ++i) {
        const double sum = into[from + i] + samples[i] * gain;
        into[from + i] = static_cast<std::int16_t>(std::clamp(std::lround(sum), -32768L, 32767L));
    }
}

} // namespace

class TestHybridEndToEnd : public QObject {
    Q_OBJECT

    Emulator m_emulator;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test sound server (scripts/with-test-services)");
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
        bool ok = false;
        runTool(u"espeak-ng"_s,
            { u"-v"_s, u"de"_s, u"-s"_s, u"150"_s, u"-w"_s, m_dir.filePath(u"far.wav"_s),
                u"Guten Tag, hier spricht die Gegenseite. Wir besprechen heute den Projektplan fuer das "
                u"naechste "
                u"Quartal und die Verteilung der Aufgaben im Team. Bitte sagen Sie Bescheid, wenn Sie Fragen "
                u"haben, dann gehen wir die einzelnen Punkte der Reihe nach durch."_s },
            &ok);
        QVERIFY(ok);
        runTool(u"espeak-ng"_s,
            { u"-v"_s, u"en"_s, u"-s"_s, u"140"_s, u"-w"_s, m_dir.filePath(u"near.wav"_s),
                u"Hello from the meeting room. We can hear you well and the slides are on the screen now."_s },
            &ok);
        QVERIFY(ok);
    }

    void bothTalkersArriveAndTheEchoIsAligned()
    {
        OwnSink far(u"hybridfar"_s);
        QVERIFY(far.isLoaded());

        embedding::Messenger hostEnd;
        embedding::Messenger appEnd;
        embedding::Messenger::link(hostEnd, appEnd);
        host::HybridAudioChannel channel(hostEnd);

        m_emulator.reset();
        m_emulator.control("POST", u"/recording/reset"_s, QJsonObject {});
        const transport::PinnedConnection connection { m_emulator.host(), m_emulator.port(), std::nullopt,
            m_emulator.fingerprint(), m_emulator.tokenFor(u"anna.schmidt"_s) };
        QTemporaryDir data;
        auto deps = recording::RecordingSession::Dependencies::defaults();
        deps.keptFolder = data.filePath(u"kept"_s);
        system_audio::IoHybridLog* log = nullptr;
        deps.captureFactory = [&]() -> std::unique_ptr<recording::MicCapture> {
            auto ioLog = std::make_unique<system_audio::IoHybridLog>(data.path());
            log = ioLog.get();
            return std::make_unique<system_audio::HybridMicCapture>(recording::createRecordingMicCapture(),
                std::make_unique<system_audio::SystemAudioCapture>(appEnd), std::move(ioLog),
                std::make_unique<system_audio::IoHybridProbe>(data.path(), true));
        };
        recording::RecordingSession session(connection, nullptr, deps);
        const auto started = run(session.start(u"de"_s, u"Hybridtest"_s));
        QCOMPARE(started.outcome, recording::RecordingStartOutcome::started);
        const QString id = *started.meetingId;
        auto* hybrid = qobject_cast<system_audio::HybridMicCapture*>(session.captureInUse());
        if (!hybrid)
            hybrid = session.captureInUse()->findChild<system_audio::HybridMicCapture*>();
        QVERIFY(hybrid);
        QVERIFY(hybrid->systemAvailable());
        QTRY_VERIFY_WITH_TIMEOUT(session.client()->sentBytes() > 0, 10000);

        // The call: the far side talks twice; the microphone hears its echo 55 ms after the
        // speakers the first time and 70 ms after them the second time (the same recording, so the
        // same pipelines), and the near side talks during the first. What the microphone's path
        // adds beyond the alignment differs from run to run (by some 100 ms on a busy machine, to
        // either side); the measurement searches 250 ms before to 400 ms after the alignment.
        const Track farTalk = trackOf(m_dir.filePath(u"far.wav"_s));
        const Track nearTalk = trackOf(m_dir.filePath(u"near.wav"_s));
        QVERIFY(!farTalk.samples.empty() && nearTalk.rate == farTalk.rate);
        const int rate = farTalk.rate;
        const auto at = [rate](double seconds) { return static_cast<size_t>(seconds * rate); };
        const double farSeconds = static_cast<double>(farTalk.samples.size()) / rate;
        const double secondTalk = 0.5 + farSeconds + 4.0;
        std::vector<std::int16_t> speakerFeed(at(secondTalk + farSeconds + 1.0), 0);
        std::vector<std::int16_t> microphoneFeed(speakerFeed.size(), 0);
        mixInto(speakerFeed, farTalk.samples, at(0.5), 1.0);
        mixInto(speakerFeed, farTalk.samples, at(secondTalk), 1.0);
        mixInto(microphoneFeed, farTalk.samples, at(0.5) + at(0.055), 0.5);
        mixInto(microphoneFeed, farTalk.samples, at(secondTalk) + at(0.070), 0.5);
        mixInto(microphoneFeed, nearTalk.samples, at(2.5), 1.0);
        const double callStart = static_cast<double>(hybrid->position()) / 16000.0;
        testing::CallPlayer call(
            u"hybridfar"_s, u"micfeed"_s, std::move(speakerFeed), std::move(microphoneFeed), rate);
        QVERIFY2(call.error().isEmpty(), qPrintable(call.error()));
        // Once the first echo has died away, the window that is open ends before the far side
        // talks again.
        QTRY_VERIFY_WITH_TIMEOUT(
            call.secondsWritten() - testing::CallPlayer::bufferSeconds() > 0.5 + farSeconds + 1.2, 90000);
        const std::int64_t lastWindowBefore = hybrid->position() / 32000 + 1;
        QTRY_VERIFY_WITH_TIMEOUT(call.isFinished(), 90000);
        QTest::qWait(1000);
        run(session.stop());
        QVERIFY(!session.error());

        // The meeting was announced with system audio.
        const QJsonObject stored = m_emulator.control("GET", u"/recording/sessions/"_s + id).body.toObject();
        QCOMPARE(stored.value(u"bad_frames"_s).toInt(), 0);
        const QByteArray received
            = QByteArray::fromBase64(stored.value(u"float32_base64"_s).toString().toLatin1());
        const auto local = session.localRecording();
        QVERIFY(local);
        const QByteArray mixed = recording::WavSpool::readPcm(local->path).value_or(QByteArray());
        QVERIFY(received == recording::pcm16ToFloat32(mixed));

        // Both talkers are in the stream: the probe's separate tracks show where each one speaks,
        // and the mix carries sound wherever either does.
        const QString probeRoot = data.filePath(u"tonprobe"_s);
        const QStringList probes = QDir(probeRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(probes.size(), 1);
        const auto track = [&](const QString& name) {
            QFile file(QDir(QDir(probeRoot).filePath(probes.first())).filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll().mid(44) : QByteArray();
        };
        const QByteArray system = track(u"systemton.wav"_s);
        const QByteArray microphone = track(u"mikrofon.wav"_s);
        // The probe's mix is what was sent; a chunk still in processing while the session stopped
        // may reach one of them and not the other.
        const QByteArray probeMix = track(u"mischung.wav"_s);
        QVERIFY(probeMix.startsWith(mixed) || mixed.startsWith(probeMix));
        QVERIFY(std::abs(probeMix.size() - mixed.size()) <= 16000);
        int farOnly = 0;
        int nearAndFar = 0;
        for (qsizetype at = 0; at + 8000 <= mixed.size() / 2; at += 8000) {
            const bool farTalks = levelOf(system, at, 8000) > 0.02;
            const bool mixHasSound = levelOf(mixed, at, 8000) > 0.02;
            if (farTalks && mixHasSound)
                ++farOnly;
            if (farTalks && levelOf(microphone, at, 8000) > 0.02)
                ++nearAndFar;
        }
        QVERIFY2(farOnly >= 6, "the far side is in the received stream");
        QVERIFY2(nearAndFar >= 2, "the near side is in the received stream");

        // The echo's delay in the hybrid log, for each of the two echoes. The skew that the sound
        // server's latency readings report between the two streams is only shown: on a loaded
        // machine those readings swing by 20 ms while the delay in the recording holds to 0.1 ms.
        QVERIFY(log);
        QList<double> lagsBefore;
        QList<double> lagsAfter;
        QList<double> skews;
        const QRegularExpression lagPattern(u"Fenster (\\d+): .*Versatz (-?\\d+\\.\\d) ms"_s);
        int windows = 0;
        for (const QString& line : log->lines()) {
            if (line.contains(u"] Fenster "_s))
                ++windows;
            const auto match = lagPattern.match(line);
            if (!match.hasMatch())
                continue;
            const qint64 window = match.captured(1).toLongLong();
            const double heardAt
                = static_cast<double>(window) * 2.0 - 1.0 - callStart - testing::CallPlayer::leadInSeconds();
            (window <= lastWindowBefore ? lagsBefore : lagsAfter) << match.captured(2).toDouble();
            skews << call.skewNearMs(heardAt);
        }
        qInfo().noquote() << "hybrid log:\n" << log->lines().join(u'\n');
        QVERIFY(windows >= 10);
        QVERIFY(log->lines().last().startsWith(u"Ende: "_s) || QFile::exists(*log->path()));
        // Within each echo the delay holds still; from one to the other it moves by exactly what
        // the test changed. What stays besides the echo is the alignment's own offset: what the
        // microphone's and the speakers' paths add beyond the time line's alignment.
        const auto steadyMedian = [](QList<double> lags, const char* echo) -> std::optional<double> {
            qInfo() << echo << "echo delays in the log (ms):" << lags;
            if (lags.size() < 3)
                return std::nullopt;
            std::sort(lags.begin(), lags.end());
            const double median = lags[lags.size() / 2];
            const auto close = std::count_if(
                lags.begin(), lags.end(), [median](double v) { return std::abs(v - median) <= 2.0; });
            if (close * 4 < lags.size() * 3)
                return std::nullopt;
            return median;
        };
        qInfo() << "before the call, the microphone's feed played" << call.correctedMs()
                << "ms after the speakers; the early one was held back by that much";
        qInfo() << "the sound server played the microphone's feed" << call.skewMs()
                << "ms after the speakers on average, by window:" << skews;
        const auto before = steadyMedian(lagsBefore, "55 ms echo:");
        const auto after = steadyMedian(lagsAfter, "70 ms echo:");
        QVERIFY2(before, "a steady delay of the 55 ms echo");
        QVERIFY2(after, "a steady delay of the 70 ms echo");
        qInfo() << "alignment offset (delay in the log - 55 ms):" << *before - 55.0 << "ms";
        QVERIFY2(std::abs(*after - *before - 15.0) <= 4.0,
            qPrintable(u"the echo moved by %1 ms instead of 15 ms"_s.arg(*after - *before)));
    }
};

QTEST_GUILESS_MAIN(TestHybridEndToEnd)
#include "test_hybrid_end_to_end.moc"
