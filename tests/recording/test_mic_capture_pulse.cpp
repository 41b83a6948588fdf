// The microphone on the test sound server: its virtual microphone "mic" is fed by playing into
// the sink "micfeed". Speech from espeak-ng goes through the real capture and the streaming client
// to the emulator, which must hold exactly the samples that were captured.
#include "recording/record_mic_capture.h"
#include "recording/recording_exception.h"
#include "recording/recording_client.h"
#include "recording/recording_contract.h"
#include "recording/recording_session.h"
#include "recording/robust_mic_capture.h"
#include "recording/wav_spool.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace mebrix::recording;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using mebrix::transport::PinnedConnection;

namespace {

// Records every chunk of the capture it wraps (connected before anyone else listens).
class TapCapture final : public MicCapture {
public:
    explicit TapCapture(std::unique_ptr<MicCapture> inner)
        : m_inner(std::move(inner))
    {
    }
    QCoro::Task<MicStream> start(int rate, std::optional<QString> device) override
    {
        auto starting = m_inner->start(rate, device);
        const MicStream stream = co_await std::move(starting);
        connect(stream.chunks, &ChunkStream::chunk, this, [this](const QByteArray& c) { captured += c; });
        co_return stream;
    }
    QCoro::Task<> stop() override { return m_inner->stop(); }
    QCoro::Task<> dispose() override { return m_inner->dispose(); }
    QCoro::Task<QList<AudioInputDevice>> listDevices() override { return m_inner->listDevices(); }

    QByteArray captured;

private:
    std::unique_ptr<MicCapture> m_inner;
};

int peak(const QByteArray& pcm)
{
    int most = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        most = std::max(most, std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + i))));
    return most;
}

bool runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestMicCapturePulse : public QObject {
    Q_OBJECT

    Emulator m_emulator;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test sound server (scripts/with-test-services)");
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
        QVERIFY(runTool(u"espeak-ng"_s,
            { u"-v"_s, u"de"_s, u"-w"_s, m_dir.filePath(u"speech.wav"_s),
                u"Guten Morgen. Das ist ein Test der Aufnahme. Bis gleich."_s }));
    }

    void listsTheVirtualMicrophone()
    {
        RecordMicCapture capture(std::make_unique<QtMicRecorder>());
        const auto devices = run(capture.listDevices());
        bool found = false;
        for (const auto& d : devices)
            found = found || (d.id == u"mic"_s && d.label == u"TestMicrophone"_s);
        QVERIFY2(found, "the remapped test source is listed under its name and description");
    }

    // A stop while the microphone opens, then the capture released (what a session's clean-up
    // does): the start does not hang, it ends as failed and its caller learns so.
    void disposeWhileOpeningEndsTheStart_data()
    {
        QTest::addColumn<bool>("robust");
        QTest::newRow("microphone") << false;
        QTest::newRow("robust microphone") << true;
    }
    void disposeWhileOpeningEndsTheStart()
    {
        // The audio source's timers belong to the audio thread: freeing the recorder while it opens
        // must not stop them from here.
        QTest::failOnWarning(QRegularExpression(u"Timers cannot be (stopped|started) from another thread"_s));
        QFETCH(bool, robust);
        std::unique_ptr<MicCapture> capture = std::make_unique<RecordMicCapture>(std::make_unique<QtMicRecorder>());
        if (robust)
            capture = std::make_unique<RobustMicCapture>(std::move(capture));
        bool settled = false;
        QString failure;
        auto starting = [&]() -> QCoro::Task<> {
            try {
                auto task = capture->start(16000, std::nullopt);
                co_await std::move(task);
            } catch (const RecordingException& e) {
                failure = e.message();
            }
            settled = true;
        };
        auto task = starting();
        QVERIFY(!settled); // the audio thread has not answered yet
        run(capture->stop());
        run(capture->dispose());
        QTRY_VERIFY_WITH_TIMEOUT(settled, 15000);
        QVERIFY(!failure.isEmpty());
        // A fresh capture opens the microphone as usual afterwards.
        RecordMicCapture again(std::make_unique<QtMicRecorder>());
        const MicStream stream = run(again.start(16000, std::nullopt));
        QVERIFY(stream.chunks);
        run(again.stop());
    }

    void unknownDeviceStartsOnTheDefault()
    {
        RecordMicCapture capture(std::make_unique<QtMicRecorder>());
        const MicStream stream = run(capture.start(16000, u"no-such-device"_s));
        QByteArray got;
        connect(stream.chunks, &ChunkStream::chunk, this, [&](const QByteArray& c) { got += c; });
        QTRY_VERIFY_WITH_TIMEOUT(got.size() > 3200, 5000);
        auto* recorder = static_cast<QtMicRecorder*>(capture.recorder());
        QCOMPARE(recorder->currentDevice().id(), QByteArray("mic"));
        const auto again = mebrix::testing::appFailureOf(capture.start(16000, std::nullopt));
        QVERIFY(again);
        QCOMPARE(again->message, u"Das Mikrofon liess sich nicht starten: Es laeuft schon eine Aufnahme."_s);
        run(capture.stop());
        run(capture.stop()); // twice is harmless
        // It can be started again after a stop.
        run(capture.start(16000, std::nullopt));
        run(capture.dispose());
    }

    void speechReachesTheApplianceBitExact()
    {
        m_emulator.reset();
        m_emulator.control("POST", u"/recording/reset"_s, QJsonObject {});
        const PinnedConnection connection { m_emulator.host(), m_emulator.port(), std::nullopt,
            m_emulator.fingerprint(), m_emulator.tokenFor(u"anna.schmidt"_s) };
        TapCapture capture(createMicCapture());
        RecordingClient client(&capture, connection);
        run(client.start(std::nullopt, u"de"_s, std::nullopt, u"Sprachtest"_s));
        const QString id = *client.sessionId();
        // First microphone data takes up to ~1.7 s here: wait for it, not for a fixed time.
        QTRY_VERIFY_WITH_TIMEOUT(!capture.captured.isEmpty(), 10000);

        QProcess player;
        player.start(
            u"paplay"_s, { u"--latency-msec=30"_s, u"--device=micfeed"_s, m_dir.filePath(u"speech.wav"_s) });
        QVERIFY(player.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 30000);
        QCOMPARE(player.exitCode(), 0);
        QTest::qWait(300);
        run(client.stop());

        QVERIFY2(peak(capture.captured) > 2000, "the speech reached the microphone");
        const QJsonObject stored = m_emulator.control("GET", u"/recording/sessions/"_s + id).body.toObject();
        QCOMPARE(stored.value(u"bad_frames"_s).toInt(), 0);
        const QByteArray received
            = QByteArray::fromBase64(stored.value(u"float32_base64"_s).toString().toLatin1());
        QCOMPARE(received.size(), capture.captured.size() * 2);
        QVERIFY(received == pcm16ToFloat32(capture.captured));
        QCOMPARE(client.sentBytes(), capture.captured.size());
        // The appliance heard sentences in it.
        QVERIFY(!stored.value(u"fragments"_s).toArray().isEmpty());
    }

    void speechThroughTheRecordingSession()
    {
        m_emulator.reset();
        m_emulator.control("POST", u"/recording/reset"_s, QJsonObject {});
        const PinnedConnection connection { m_emulator.host(), m_emulator.port(), std::nullopt,
            m_emulator.fingerprint(), m_emulator.tokenFor(u"anna.schmidt"_s) };
        QTemporaryDir kept;
        auto deps = RecordingSession::Dependencies::defaults();
        deps.keptFolder = kept.path();
        deps.keptUser = u"anna.schmidt"_s;
        // The capture of a real recording: the robust microphone around the platform recorder.
        RecordingSession session(connection, nullptr, deps);
        const auto started = run(session.start(u"de"_s, u"Sprachtest"_s));
        QCOMPARE(started.outcome, RecordingStartOutcome::started);
        const QString id = *started.meetingId;
        QVERIFY(session.robustMic());
        QTRY_VERIFY_WITH_TIMEOUT(session.client()->sentBytes() > 0, 10000);

        QProcess player;
        player.start(
            u"paplay"_s, { u"--latency-msec=30"_s, u"--device=micfeed"_s, m_dir.filePath(u"speech.wav"_s) });
        QVERIFY(player.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 30000);
        QCOMPARE(player.exitCode(), 0);
        // The live transcript reaches the session while it records.
        QTRY_VERIFY_WITH_TIMEOUT(!session.fragments().isEmpty(), 10000);
        run(session.stop());
        QCOMPARE(session.phase(), RecordingPhase::idle);
        QVERIFY(!session.error());

        // What was captured is in the local copy; the appliance holds exactly those samples.
        const auto local = session.localRecording();
        QVERIFY(local && local->finished && !local->streamBroken);
        const QByteArray captured = WavSpool::readPcm(local->path).value_or(QByteArray());
        QVERIFY2(peak(captured) > 2000, "the speech reached the microphone");
        const QJsonObject stored = m_emulator.control("GET", u"/recording/sessions/"_s + id).body.toObject();
        QCOMPARE(stored.value(u"bad_frames"_s).toInt(), 0);
        QVERIFY(QByteArray::fromBase64(stored.value(u"float32_base64"_s).toString().toLatin1())
            == pcm16ToFloat32(captured));
        QStringList events;
        for (const auto& e :
            m_emulator.control("GET", u"/recording"_s).body.toObject().value(u"timeline"_s).toArray()) {
            const QString name = e.toObject().value(u"event"_s).toString();
            if (name != u"sse_open"_s)
                events << name;
        }
        QCOMPARE(events,
            (QStringList {
                u"open"_s, u"init"_s, u"ack"_s, u"binary"_s, u"text"_s, u"close"_s, u"server_stop"_s }));
        // The meeting is processed: first processing, then completed.
        const auto status = [&] {
            return m_emulator.control("GET", u"/content/meetings/"_s + id)
                .body.toObject()
                .value(u"status"_s)
                .toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(status(), u"processing"_s, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(status(), u"completed"_s, 20000);
    }

    void stalledMicrophoneKeepsRealTime()
    {
        // Reopening a suspended source used to block inside the sound server's client library
        // and with it the event loop; the recorder now opens on a thread of its own.
        RobustMicCapture capture(createMicCapture());
        const MicStream stream = run(capture.start(16000, std::nullopt));
        qint64 bytes = 0;
        connect(stream.chunks, &ChunkStream::chunk, this, [&](const QByteArray& c) { bytes += c.size(); });
        QTRY_VERIFY_WITH_TIMEOUT(bytes > 0, 10000);
        QElapsedTimer clock;
        clock.start();
        const qint64 startBytes = bytes;
        // The source stops delivering for 3 s.
        QVERIFY(runTool(u"pactl"_s, { u"suspend-source"_s, u"mic"_s, u"1"_s }));
        QTest::qWait(3000);
        QVERIFY(runTool(u"pactl"_s, { u"suspend-source"_s, u"mic"_s, u"0"_s }));
        QTRY_VERIFY_WITH_TIMEOUT(capture.health() == MicHealth::switched, 5000);
        QTest::qWait(1500);
        const double seconds = clock.elapsed() / 1000.0;
        const double delivered = (bytes - startBytes) / 32000.0;
        // Silence filled the gap: the stream kept about real time. Without the fill the 3 s stall
        // would leave about a third; a loaded machine's sound server runs late by up to a quarter.
        QVERIFY2(delivered > seconds * 0.6 && delivered < seconds * 1.2,
            qPrintable(u"%1 s of audio in %2 s"_s.arg(delivered).arg(seconds)));
        QVERIFY(capture.healthChanges() >= 1);
        run(capture.dispose());
    }
};

QTEST_GUILESS_MAIN(TestMicCapturePulse)
#include "test_mic_capture_pulse.moc"
