// The recording session against the appliance emulator over real TLS: a whole recording (samples
// on the appliance and in the local copy, wire order, live fragments, the meeting processed to
// completion), start outcomes (already running here, stale on the device and its clearing, the
// faults of the stream's start), faults during the recording (a dropped socket goes on into the
// local file, close 1008 ends it once), the recording clock, and the exit guard over linked
// channel ends. The capture is scripted: the real microphone has its own test.
#include "embedding/method_channel.h"
#include "meetings/meeting_artifact.h"
#include "meetings/sessions_client.h"
#include "recording/kept_recordings.h"
#include "recording/recording_contract.h"
#include "recording/recording_exception.h"
#include "recording/recording_exit_guard.h"
#include "recording/recording_session.h"
#include "recording/session_client.h"
#include "scripted_mic_capture.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace mebrix::recording;
using mebrix::embedding::Messenger;
using mebrix::embedding::MethodChannel;
using mebrix::embedding::MethodResult;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using mebrix::testing::ScriptedMicCapture;
using mebrix::transport::PinnedConnection;

namespace {

// 20 ms of a 440 Hz tone (loud) or of near silence: the emulator hears sentences in the loud parts.
QByteArray chunk(int index, bool loud)
{
    // 320 samples of two bytes at 16000 per second make the 20 ms.
    QByteArray out(640, Qt::Uninitialized);
    for (int i = 0; i < 320; ++i) {
        // Time runs on from chunk to chunk, so the tone has no jump at the seams: chunk 30 starts
        // at 30 * 320 / 16000 = 0.6 s.
        const double t = (index * 320 + i) / 16000.0;
        // The loud part peaks near 0.4 * 32767 = 13107, the quiet one near 33, and both stay far
        // inside the 16-bit range.
        const double value = loud ? 0.4 * std::sin(2 * M_PI * 440 * t) : 0.001 * std::sin(2 * M_PI * 50 * t);
        qToLittleEndian<qint16>(qint16(std::lround(value * 32767)), out.data() + 2 * i);
    }
    return out;
}

// Rethrows the error to reach its type name. It needs an error to be present, as rethrowing an
// empty exception_ptr is undefined; an exception from outside the application's own hierarchy
// gives "?".
QString typeOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const mebrix::errors::MebrixException& e) {
        return e.typeName();
    } catch (...) {
        return u"?"_s;
    }
}

QStringList eventsOf(const QJsonObject& overview)
{
    QStringList out;
    for (const auto& e : overview.value(u"timeline"_s).toArray()) {
        const QString name = e.toObject().value(u"event"_s).toString();
        // The opening of the event stream is left out, so that the expected lists fix the order of
        // the remaining events alone.
        if (name != u"sse_open"_s)
            out << name;
    }
    return out;
}

// A monotonic clock the test moves.
struct FakeClock {
    // Does not start at zero, so a recording that forgot to subtract its start would show 101500
    // ms instead of 1500.
    qint64 ms = 100000;
};

} // namespace

// Lets a QVariant hold an exception_ptr, the form in which QSignalSpy keeps signal arguments. The
// macro has to stand outside every namespace.
Q_DECLARE_METATYPE(std::exception_ptr)

class TestRecordingSession : public QObject {
    Q_OBJECT

    Emulator m_emulator;
    PinnedConnection m_connection;
    std::unique_ptr<QTemporaryDir> m_kept;
    FakeClock m_clock;
    // The acknowledgement limit, the drain floor and the meeting factory are read when the session
    // builds its client, so a test may set them up to the start of the recording.
    std::chrono::milliseconds m_ackTimeout { 10000 };
    std::optional<std::chrono::milliseconds> m_drainFloor;
    // Copied by makeSession(), so a change after that call has no effect on the session.
    std::chrono::milliseconds m_exitStopLimit { 60000 };
    // Takes the place of the real creation of the meeting when set; when empty, the bound
    // operation stays.
    std::function<QCoro::Task<QString>(
        PinnedConnection, std::optional<QString>, std::optional<QString>, bool)>
        m_createSession;

    QJsonObject overview() { return m_emulator.control("GET", u"/recording"_s).body.toObject(); }
    // What the recording side of the emulator received for one meeting: frames, samples and how
    // the stream ended.
    QJsonObject stored(const QString& id)
    {
        return m_emulator.control("GET", u"/recording/sessions/"_s + id).body.toObject();
    }
    // The same meeting as the content side shows it, with its processing status.
    QJsonObject meeting(const QString& id)
    {
        return m_emulator.control("GET", u"/content/meetings/"_s + id).body.toObject();
    }

    // The signed-in account's local copies.
    KeptRecordings keptCopies() const
    {
        // The owner is built from the same connection and user name that makeSession() hands to
        // the session. With another user the copies written by the session would not be found.
        return KeptRecordings(m_kept->path(), KeptOwner::of(m_connection, u"anna.schmidt"_s));
    }

    // A session on a scripted capture, a clock the test moves and no timer of its own.
    std::unique_ptr<RecordingSession> makeSession(ScriptedMicCapture*& capture)
    {
        auto own = std::make_unique<ScriptedMicCapture>();
        // The session takes ownership of the capture below. The plain pointer lets the test push
        // samples and is valid only as long as the session lives.
        capture = own.get();
        auto deps = RecordingSession::Dependencies::defaults();
        deps.ownTicker = false;
        // Reads the member at each call, so moving m_clock moves the session's time at once.
        deps.monotonicMs = [this] { return m_clock.ms; };
        deps.keptFolder = m_kept->path();
        deps.keptUser = u"anna.schmidt"_s;
        deps.exitStopLimit = m_exitStopLimit;
        // Runs inside the session, not here, and captures the test object to pick up the limits
        // set by then.
        deps.clientFactory = [this](MicCapture* c, PinnedConnection connection) {
            auto ops = RecordingClient::Operations::bound();
            ops.ackTimeout = m_ackTimeout;
            // Without a value from the test the default floor stays in force.
            if (m_drainFloor)
                ops.drainFloor = *m_drainFloor;
            if (m_createSession)
                ops.createSession = m_createSession;
            return std::make_unique<RecordingClient>(c, std::move(connection), ops);
        };
        return std::make_unique<RecordingSession>(m_connection, std::move(own), deps);
    }

    bool waitForFrames(const QString& id, int frames)
    {
        // Asks the emulator again and again while the event loop keeps running, which the session
        // needs to send its frames at all. It returns false after ten seconds, so the callers wrap
        // it in QVERIFY.
        return QTest::qWaitFor([&] { return stored(id).value(u"frames"_s).toInt() >= frames; }, 10000);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error())); }

    void init()
    {
        m_emulator.reset();
        m_emulator.control("POST", u"/recording/reset"_s, QJsonObject {});
        // Shortens the interval of the status events, which keeps the waits for fragments and
        // durations short.
        m_emulator.control("POST", u"/recording/sse"_s, QJsonObject { { u"interval"_s, 0.05 } });
        // Comes last, so that records left by the set-up do not mix with those a test reads back.
        m_emulator.clearRecords();
        m_connection = PinnedConnection { m_emulator.host(), m_emulator.port(), std::nullopt,
            m_emulator.fingerprint(), m_emulator.tokenFor(u"anna.schmidt"_s) };
        // A new folder for each test, because several of them count the local copies exactly.
        m_kept = std::make_unique<QTemporaryDir>();
        // Qt Test uses one object for all test functions, so limits changed by one test have to be
        // put back for the next.
        m_ackTimeout = std::chrono::milliseconds(10000);
        m_drainFloor.reset();
        m_exitStopLimit = std::chrono::milliseconds(60000);
        m_createSession = nullptr;
    }

    void wholeRecording()
    {
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        // Connected before the start, to see the changes on the way from idle to recording.
        QSignalSpy changes(session.get(), &RecordingSession::changed);
        const auto result = run(session->start(u"de"_s, u"Wochenrunde"_s, std::nullopt, std::nullopt));
        QCOMPARE(result.outcome, RecordingStartOutcome::started);
        QVERIFY(result.meetingId);
        QCOMPARE(session->phase(), RecordingPhase::recording);
        QCOMPARE(session->sessionId(), result.meetingId);
        QCOMPARE(session->declaredSampleRate(), std::optional<int>(16000));
        QVERIFY(changes.size() >= 2);
        const QString id = *result.meetingId;

        // The clock runs on the stopwatch until the appliance reports a duration.
        m_clock.ms += 1500;
        // The first report may already have arrived. From then on elapsed() follows the appliance
        // and the moved clock says nothing, so the check applies only before that.
        if (!session->applianceDuration())
            QCOMPARE(session->elapsed(), std::chrono::milliseconds(1500));

        // Three sentences: 0.6 s tone, 0.6 s quiet.
        QByteArray captured;
        // Runs on across the sentences. At the end it is 3 * 60 = 180, the number of chunks and
        // also of frames to wait for, as one pushed chunk becomes one frame.
        int index = 0;
        for (int sentence = 0; sentence < 3; ++sentence) {
            for (int i = 0; i < 60; ++i, ++index) {
                const QByteArray pcm = chunk(index, i < 30);
                captured += pcm;
                capture->push(pcm);
            }
        }
        QVERIFY(waitForFrames(id, index));
        // Two of the three sentences are enough; when the third one arrives does not matter to the
        // test.
        QTRY_VERIFY_WITH_TIMEOUT(session->fragments().size() >= 2, 10000);
        QVERIFY(session->applianceDuration());
        // The test clock still stands at 1500 ms, so an equal value can only come from the report
        // of the appliance.
        QCOMPARE(session->elapsed(), *session->applianceDuration());
        const QList<mebrix::meetings::TranscriptFragment> fragments = session->fragments();
        QCOMPARE(fragments.first().text, u"Satz 1."_s);
        // Each fragment has a key of its own, so the two lists must keep the same length.
        QCOMPARE(session->fragmentKeys().size(), fragments.size());

        run(session->stop());
        QCOMPARE(session->phase(), RecordingPhase::idle);
        QCOMPARE(session->sessionId(), std::optional<QString>(id)); // the finished meeting stays
        QVERIFY(!session->fragments().isEmpty());
        QVERIFY(!session->error());
        QVERIFY(!session->streamBroken());

        // The appliance holds exactly the captured samples, the local copy too.
        const QJsonObject onDevice = stored(id);
        // Compared sample by sample: 180 chunks of 640 bytes are 115200 bytes here and twice that
        // as floats on the appliance. A lost, doubled or reordered frame would show.
        QCOMPARE(QByteArray::fromBase64(onDevice.value(u"float32_base64"_s).toString().toLatin1()),
            pcm16ToFloat32(captured));
        QCOMPARE(onDevice.value(u"ended"_s).toString(), u"stop"_s);
        const auto local = session->localRecording();
        QVERIFY(local);
        QCOMPARE(local->meetingId, id);
        QVERIFY(local->finished);
        // The appliance has everything, so the finished copy is not offered for upload.
        QVERIFY(!local->needsUpload());
        QCOMPARE(WavSpool::readPcm(local->path).value_or(QByteArray()), captured);
        QCOMPARE(keptCopies().list().size(), 1);
        QVERIFY(keptCopies().pendingUpload().isEmpty());

        // Wire order: upgrade, init, acknowledgement, frames, stop message, close, server stop.
        QCOMPARE(eventsOf(overview()),
            (QStringList {
                u"open"_s, u"init"_s, u"ack"_s, u"binary"_s, u"text"_s, u"close"_s, u"server_stop"_s }));

        // The meeting is processed to completion.
        QTRY_COMPARE_WITH_TIMEOUT(meeting(id).value(u"status"_s).toString(), u"processing"_s, 20000);
        // Waiting for both states in turn shows that the meeting passed through processing and did
        // not merely end up completed.
        QTRY_COMPARE_WITH_TIMEOUT(meeting(id).value(u"status"_s).toString(), u"completed"_s, 20000);
        // The copy may go now, since the audio of the completed meeting covers it. The count is
        // the number of copies removed.
        const int removed = run(keptCopies().sweep(m_connection));
        QCOMPARE(removed, 1);
        QVERIFY(!QFile::exists(local->path));
        QVERIFY(keptCopies().list().isEmpty());
    }

    void processedMeetingCarriesTheReceivedAudio()
    {
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        // The language given at the start reaches the emulator: "en" leads to "Sentence 1." below,
        // where "de" gives "Satz 1.".
        const auto result = run(session->start(u"en"_s, u"Audio"_s));
        QCOMPARE(result.outcome, RecordingStartOutcome::started);
        // 100 chunks of 20 ms make the 2000 ms expected of the audio. The first 40 are loud, a
        // single stretch of 0.8 s, and so give one sentence.
        for (int i = 0; i < 100; ++i)
            capture->push(chunk(i, i < 40));
        QVERIFY(waitForFrames(*result.meetingId, 100));
        run(session->stop());
        const QString id = *result.meetingId;
        QTRY_COMPARE_WITH_TIMEOUT(meeting(id).value(u"status"_s).toString(), u"completed"_s, 20000);
        const auto client = mebrix::meetings::SessionsClient(m_connection);
        const auto artifacts = run(client.artifacts(id));
        // A meeting can have several artifacts of one type; the latest one counts.
        const auto audio = mebrix::meetings::latestOfType(artifacts, mebrix::meetings::kAudioArtifact);
        QVERIFY(audio);
        QCOMPARE(
            audio->duration(), std::optional<std::chrono::milliseconds>(std::chrono::milliseconds(2000)));
        const auto transcriptArtifact
            = mebrix::meetings::latestOfType(artifacts, mebrix::meetings::kTranscriptArtifact);
        QVERIFY(transcriptArtifact);
        const auto transcript = run(client.transcript(id, transcriptArtifact->id));
        QCOMPARE(transcript.size(), 1);
        QCOMPARE(transcript.first().text, u"Sentence 1."_s);
    }

    void startWhileRecordingKeepsTheRecording()
    {
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        const auto first = run(session->start(u"de"_s, u"Eins"_s));
        QCOMPARE(first.outcome, RecordingStartOutcome::started);
        const auto second = run(session->start(u"de"_s, u"Zwei"_s));
        // The second start is answered with the running meeting and never reaches the microphone,
        // so the title "Zwei" creates nothing. The capture still counts one start.
        QCOMPARE(second.outcome, RecordingStartOutcome::alreadyRunningHere);
        QCOMPARE(second.meetingId, first.meetingId);
        QCOMPARE(session->phase(), RecordingPhase::recording);
        QCOMPARE(capture->starts, 1);
        run(session->stop());
    }

    // A start while the last recording stops starts nothing: the stop's clean-up still owns the
    // parts, and the recording it ends keeps its local copy and its meeting.
    void startWhileStoppingStartsNothing()
    {
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        const auto first = run(session->start(u"de"_s, u"Eins"_s));
        QCOMPARE(first.outcome, RecordingStartOutcome::started);
        for (int i = 0; i < 20; ++i)
            capture->push(chunk(i, true));
        QVERIFY(waitForFrames(*first.meetingId, 20));
        // The appliance takes its time to stop.
        m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/recording/stop"_s } } },
            { u"delay"_s, QJsonObject { { u"headers"_s, 1.0 } } } });
        bool stopped = false;
        // Wrapped in a coroutine so that the stop runs alongside the test. Calling it carries on
        // up to the first wait, which is why the phase can be checked directly afterwards.
        auto stopping = [&]() -> QCoro::Task<> {
            auto task = session->stop();
            co_await std::move(task);
            stopped = true;
        };
        auto stopTask = stopping();
        QCOMPARE(session->phase(), RecordingPhase::stopping);
        // Not active, yet not free either: a caller that looks at isActive() alone would wrongly
        // expect a start to succeed here.
        QVERIFY(!session->isActive());
        const auto second = run(session->start(u"de"_s, u"Zwei"_s));
        QCOMPARE(second.outcome, RecordingStartOutcome::alreadyRunningHere);
        QCOMPARE(second.meetingId, first.meetingId);
        QCOMPARE(capture->starts, 1);
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 15000);
        QCOMPARE(session->phase(), RecordingPhase::idle);
        // The second start left no trace: the session still names the first meeting, and there is
        // one local copy.
        QCOMPARE(session->sessionId(), first.meetingId);
        const auto local = session->localRecording();
        QVERIFY(local);
        QCOMPARE(local->meetingId, *first.meetingId);
        QCOMPARE(keptCopies().list().size(), 1);
        // Once idle, a start works again.
        const auto third = run(session->start(u"de"_s, u"Drei"_s));
        QCOMPARE(third.outcome, RecordingStartOutcome::started);
        // The new recording has a meeting of its own instead of going on in the old one.
        QVERIFY(third.meetingId != first.meetingId);
        QCOMPARE(capture->starts, 2);
        run(session->stop());
    }

    void staleRecordingOnTheDevice()
    {
        // Puts a recording on the appliance that this session never started.
        m_emulator.control("POST", u"/recording/stale"_s, QJsonObject {});
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        const auto result = run(session->start(u"de"_s, u"Neu"_s));
        // The session reports the foreign recording as its own outcome, different from a plain
        // failure, because it can be cleared and the start repeated.
        QCOMPARE(result.outcome, RecordingStartOutcome::staleOnDevice);
        QCOMPARE(typeOf(result.error), u"RecordingAlreadyActiveException"_s);
        QVERIFY(session->staleOnDevice());
        QCOMPARE(session->phase(), RecordingPhase::idle);
        // The error is kept in the session as well as in the result, and it goes only once the
        // clearing has worked.
        QCOMPARE(typeOf(session->error()), u"RecordingAlreadyActiveException"_s);
        // The meeting made for the refused start is gone again; no local copy was started.
        bool deleted = false;
        // Looks for a DELETE among the requests of this test, since the meeting had to be created
        // before the stream could be refused.
        for (const auto& r : m_emulator.requests())
            deleted = deleted || r.toObject().value(u"method"_s).toString() == u"DELETE"_s;
        QVERIFY(deleted);
        QVERIFY(keptCopies().list().isEmpty());

        // Success takes back the whole state: the stale mark, the busy mark and the error. The
        // next start then runs as if nothing had been there.
        QVERIFY(run(session->clearStale()));
        QVERIFY(!session->staleOnDevice());
        QVERIFY(!session->clearingStale());
        QVERIFY(!session->error());
        const auto again = run(session->start(u"de"_s, u"Neu"_s));
        QCOMPARE(again.outcome, RecordingStartOutcome::started);
        run(session->stop());
    }

    void failedClearingOfAStaleRecording()
    {
        m_emulator.control("POST", u"/recording/stale"_s, QJsonObject {});
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        QCOMPARE(run(session->start(u"de"_s, u"Neu"_s)).outcome, RecordingStartOutcome::staleOnDevice);
        // Set after the first start, so that the fault hits the clearing, which uses the same stop
        // address.
        m_emulator.addFault(
            QJsonObject { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/recording/stop"_s } } },
                { u"respond"_s, QJsonObject { { u"status"_s, 500 } } } });
        // A failed clearing returns false and leaves the stale mark, so it can be tried again. The
        // busy mark has to fall in this case too.
        QVERIFY(!run(session->clearStale()));
        QVERIFY(session->staleOnDevice());
        QVERIFY(session->error());
        QVERIFY(!session->clearingStale());
    }

    void startFaults_data()
    {
        QTest::addColumn<QJsonObject>("behaviour");
        QTest::addColumn<QString>("type");
        // Says whether a stop request must reach the appliance. Without an answer the client
        // cannot know whether a recording began there, so it stops it; after a plain refusal there
        // is nothing to stop.
        QTest::addColumn<bool>("serverStop");
        QTest::newRow("no acknowledgement")
            << QJsonObject { { u"silent"_s, true } } << u"RecordingNetworkException"_s << true;
        QTest::newRow("close 1008 before the acknowledgement")
            << QJsonObject { { u"close_before_ack"_s, 1008 } } << u"RecordingAccountDisabledException"_s
            << true;
        QTest::newRow("refused") << QJsonObject { { u"refuse"_s,
            QJsonObject { { u"message"_s, u"voll"_s } } } }
                                 << u"RecordingRejectedException"_s << false;
    }
    // Every failed start has to end in the same clean state: idle, capture stopped, no client and
    // no local copy. Only the type of the error and the stop request differ between the rows.
    void startFaults()
    {
        QFETCH(QJsonObject, behaviour);
        QFETCH(QString, type);
        QFETCH(bool, serverStop);
        m_emulator.control("POST", u"/recording/behaviour"_s, behaviour);
        // The 10-second limit of the acknowledgement, shortened.
        m_ackTimeout = std::chrono::milliseconds(300);
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        const auto result = run(session->start(u"de"_s, u"Fehler"_s));
        QCOMPARE(result.outcome, RecordingStartOutcome::failed);
        QCOMPARE(typeOf(result.error), type);
        QCOMPARE(session->phase(), RecordingPhase::idle);
        QVERIFY(!session->staleOnDevice());
        // Holds for the close with code 1008 too. Before the acknowledgement it is the error of
        // this start; the lasting mark is set by such a close during a recording, as the next test
        // shows.
        QVERIFY(!session->accountBlocked());
        QVERIFY(!capture->running);
        QVERIFY(!session->client());
        // No stop message ever goes out for a start that failed.
        const QStringList events = eventsOf(overview());
        QVERIFY2(!events.contains(u"text"_s), qPrintable(events.join(u',')));
        QCOMPARE(events.contains(u"server_stop"_s), serverStop);
        QVERIFY(keptCopies().list().isEmpty());
    }

    // The counterpart to the 1008 row of startFaults(): the same code, but after the recording has
    // begun.
    void closeAfterTheAcknowledgementEndsTheRecordingOnce()
    {
        m_emulator.control("POST", u"/recording/behaviour"_s,
            QJsonObject {
                { u"close_after_frames"_s, QJsonObject { { u"frames"_s, 5 }, { u"code"_s, 1008 } } } });
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        QCOMPARE(run(session->start(u"de"_s, u"Gesperrt"_s)).outcome, RecordingStartOutcome::started);
        // Exactly as many chunks as the emulator waits for before it closes the socket.
        for (int i = 0; i < 5; ++i)
            capture->push(chunk(i, true));
        // The block shows first and the session becomes idle once its clean-up is through, so both
        // are waited for.
        QTRY_VERIFY_WITH_TIMEOUT(session->accountBlocked(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(session->phase(), RecordingPhase::idle, 10000);
        QCOMPARE(typeOf(session->error()), u"RecordingAccountDisabledException"_s);
        QVERIFY(!capture->running);
        // The close ends the recording by itself. Stopping the capture more than once would mean
        // that the end was handled twice.
        QCOMPARE(capture->stops, 1);
        // The local copy ended cleanly: the appliance kept what it received.
        const auto local = session->localRecording();
        QVERIFY(local);
        QVERIFY(local->finished);
    }

    void droppedSocketGoesOnIntoTheLocalFile()
    {
        // The connection breaks off after 20 frames without a proper close, which must not end the
        // recording.
        m_emulator.control("POST", u"/recording/behaviour"_s, QJsonObject { { u"drop_after_frames"_s, 20 } });
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        QSignalSpy broke(session.get(), &RecordingSession::streamBroke);
        const auto result = run(session->start(u"de"_s, u"Funkloch"_s));
        QCOMPARE(result.outcome, RecordingStartOutcome::started);
        const QString id = *result.meetingId;
        QByteArray captured;
        for (int i = 0; i < 20; ++i) {
            captured += chunk(i, i % 2);
            capture->push(chunk(i, i % 2));
        }
        // Sent once for the break. The count is checked again after the stop, which must not
        // report it a second time.
        QTRY_COMPARE_WITH_TIMEOUT(broke.size(), 1, 10000);
        QVERIFY(session->streamBroken());
        QCOMPARE(session->phase(), RecordingPhase::recording);
        // The broken stream is the session's state, not an error: the device itself still answers.
        QVERIFY(!session->error());
        // The meeting goes on here.
        for (int i = 20; i < 120; ++i) {
            captured += chunk(i, i % 2);
            capture->push(chunk(i, i % 2));
        }
        // On disk at once (a crash now still leaves it marked broken), though not listed while it
        // is written.
        const auto writing = session->localRecording();
        QVERIFY(writing);
        // Cuts off the four characters of the file extension and reads the record lying next to
        // the audio, because the list does not show a copy in progress.
        QFile record(writing->path.chopped(4) + u".json"_s);
        QVERIFY(record.open(QIODevice::ReadOnly));
        QVERIFY(QJsonDocument::fromJson(record.readAll()).object().value(u"stream_broken"_s).toBool());
        QVERIFY(!keptCopies().forMeeting(id));
        QCOMPARE(session->localCopyHealth(), LocalCopyHealth::writing);

        run(session->stop());
        // The health describes a copy being written, so it falls back to none with the end of the
        // recording, even though the file still exists.
        QCOMPARE(session->localCopyHealth(), LocalCopyHealth::none); // nothing records any more
        QCOMPARE(broke.size(), 1);
        QCOMPARE(session->phase(), RecordingPhase::idle);
        QVERIFY(!session->error()); // the server stop went through
        const auto local = session->localRecording();
        // Finished and still in need of an upload: the file is complete, but the appliance lacks
        // the part after the break.
        QVERIFY(local && local->finished && local->streamBroken && local->needsUpload());
        // The local file holds all 120 chunks, 76800 bytes, while the appliance stopped at 20
        // frames.
        QCOMPARE(WavSpool::readPcm(local->path).value_or(QByteArray()), captured);
        QCOMPARE(stored(id).value(u"frames"_s).toInt(), 20);
        // The stop request travels apart from the broken socket and therefore still arrives, as
        // the last event.
        QVERIFY(overview().value(u"timeline"_s).toArray().last().toObject().value(u"event"_s)
            == u"server_stop"_s);
        // Listed for the upload, and a sweep keeps it whatever the appliance has.
        const auto kept = keptCopies();
        QCOMPARE(kept.pendingUpload().size(), 1);
        // Nothing is swept although the meeting exists, because the copy holds more than the
        // appliance ever got. It goes only through the explicit removal below.
        QCOMPARE(run(kept.sweep(m_connection)), 0);
        QVERIFY(QFile::exists(local->path));
        QVERIFY(kept.remove(id));
        QVERIFY(!QFile::exists(local->path));
    }

    void replacedCertificateSendsNoAudio()
    {
        // Creates the meeting as usual and changes the certificate right after it. The change thus
        // falls between two connections of one start, and the stream is the first to meet the new
        // certificate.
        m_createSession = [this](PinnedConnection c, std::optional<QString> p, std::optional<QString> t,
                              bool s) -> QCoro::Task<QString> {
            auto task = createSession(c, p, t, s);
            const QString id = co_await std::move(task);
            m_emulator.newCertificate();
            // Drops the requests made under the old certificate, so that an empty list below
            // speaks for the new one alone.
            m_emulator.clearRecords();
            co_return id;
        };
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        const auto result = run(session->start(u"de"_s, u"Fremd"_s));
        // The start fails as a whole; the pin is not taken over from the new certificate.
        QCOMPARE(result.outcome, RecordingStartOutcome::failed);
        QCOMPARE(typeOf(result.error), u"RecordingPinMismatchException"_s);
        // The appliance saw no request on the new certificate, and no recording exists.
        QVERIFY(m_emulator.requests().isEmpty());
        // A connection may have been opened, but no application data may have passed over it.
        for (const auto& c : m_emulator.connections())
            QCOMPARE(c.toObject().value(u"bytes_received"_s).toInt(), 0);
        QVERIFY(overview().value(u"recordings"_s).toArray().isEmpty());
        QVERIFY(keptCopies().list().isEmpty());
        // The emulator is shared by the whole class, so the next test must find the usual
        // certificate.
        m_emulator.restoreCertificate();
    }

    // Each row is a series of checks: the estimated rate, the second of the recording, and whether
    // the rate was judged suspicious. The last two columns give the state after the final check.
    void sampleRateWatch_data()
    {
        QTest::addColumn<QList<int>>("rates");
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<QList<bool>>("suspicious");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("warning");
        // Checks before the fourth second are ignored, however far off the rate is, so four of
        // them still count as none.
        QTest::newRow("never in the first 4 s")
            << QList<int> { 12000, 12000, 12000, 12000 } << QList<int> { 1, 2, 3, 3 }
            << QList<bool> { true, true, true, true } << 0 << false;
        QTest::newRow("three suspicious checks")
            << QList<int> { 12000, 12000, 12000 } << QList<int> { 4, 5, 6 }
            << QList<bool> { true, true, true } << 3 << true;
        // 12500 is 500 closer to 16000 than the check before. A rate on its way up sets the count
        // of three back to zero, and the warning goes with it.
        QTest::newRow("an improving check resets")
            << QList<int> { 12000, 12000, 12000, 12500 } << QList<int> { 4, 5, 6, 7 }
            << QList<bool> { true, true, true, true } << 0 << false;
        // A gain of 300 is too little to count as improving, so this is the third suspicious
        // check. Together with the row above, the limit lies somewhere between 300 and 500.
        QTest::newRow("a small improvement does not")
            << QList<int> { 12000, 12000, 12300 } << QList<int> { 4, 5, 6 }
            << QList<bool> { true, true, true } << 3 << true;
        QTest::newRow("a plausible rate resets")
            << QList<int> { 12000, 12000, 16000 } << QList<int> { 4, 5, 6 }
            << QList<bool> { true, true, false } << 0 << false;
        // A rate of 0 in the table stands for no estimate. The check is passed over: the count
        // neither grows to three nor falls back from two.
        QTest::newRow("no estimate changes nothing")
            << QList<int> { 12000, 12000, 0 } << QList<int> { 4, 5, 6 } << QList<bool> { true, true, true }
            << 2 << false;
    }
    void sampleRateWatch()
    {
        QFETCH(QList<int>, rates);
        QFETCH(QList<int>, seconds);
        QFETCH(QList<bool>, suspicious);
        QFETCH(int, count);
        QFETCH(bool, warning);
        SampleRateWatch watch;
        for (int i = 0; i < rates.size(); ++i) {
            // The judgement is passed in and not worked out here, so the table can combine rates
            // and judgements freely.
            watch.record(rates[i] ? std::optional<int>(rates[i]) : std::nullopt,
                std::chrono::seconds(seconds[i]), suspicious[i]);
        }
        QCOMPARE(watch.count, count);
        QCOMPARE(watch.showWarning(), warning);
        // The earlier deviation has to go together with the count, or the first check of a new
        // recording would be compared with the previous one.
        watch.reset();
        QCOMPARE(watch.count, 0);
        QVERIFY(!watch.previousDeviation);
    }

    void exitGuard_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("userAgrees");
        // True tells the host that the application takes care of the close and will send
        // finishClose; false lets the window close at once.
        QTest::addColumn<bool>("replyTrue");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("finishClose");
        QTest::newRow("idle closes at once") << false << true << false << false << false;
        QTest::newRow("recording, declined") << true << false << true << true << false;
        QTest::newRow("recording, stop and close") << true << true << true << true << true;
    }
    void exitGuard()
    {
        QFETCH(bool, recording);
        QFETCH(bool, userAgrees);
        QFETCH(bool, replyTrue);
        QFETCH(bool, asked);
        QFETCH(bool, finishClose);
        Messenger host;
        Messenger app;
        // Joins the two ends within the process, so the test plays the host on one side and the
        // guard answers on the other.
        Messenger::link(host, app);
        QList<QVariant> finishes;
        // Stands in for the host and collects the arguments of finishClose, the guard's later
        // verdict on whether the window may close.
        MethodChannel(host, RecordingExitGuard::channelName())
            .setMethodCallHandler([&](QString method, QVariant arguments) -> QCoro::Task<MethodResult> {
                if (method == u"finishClose"_s)
                    finishes << arguments;
                co_return MethodResult::success();
            });
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        int questions = 0;
        // The question is replaced by a coroutine that gives the answer of the row and counts how
        // often it was asked.
        RecordingExitGuard guard(*session, app, [&]() -> QCoro::Task<bool> {
            ++questions;
            co_return userAgrees;
        });
        QVERIFY(guard.isCurrent());
        if (recording)
            QCOMPARE(run(session->start(u"de"_s, u"Schliessen"_s)).outcome, RecordingStartOutcome::started);

        // This reply comes before the user's decision is carried out. With a recording running,
        // the decision follows as a message of its own, which is why the test waits for it
        // separately.
        const MethodResult reply
            = run(MethodChannel(host, RecordingExitGuard::channelName()).invokeMethod(u"requestClose"_s));
        QCOMPARE(reply, MethodResult::success(replyTrue));
        if (asked) {
            QTRY_COMPARE_WITH_TIMEOUT(finishes.size(), 1, 10000);
            QCOMPARE(finishes.first(), QVariant(finishClose));
        } else {
            // Gives an unwanted finishClose the time to arrive before its absence is checked.
            QTest::qWait(50);
            QVERIFY(finishes.isEmpty());
        }
        QCOMPARE(questions, asked ? 1 : 0);
        // Declining leaves the recording running untouched; agreeing has ended it by the time
        // finishClose arrives.
        QCOMPARE(
            session->phase(), recording && !userAgrees ? RecordingPhase::recording : RecordingPhase::idle);
        if (recording && userAgrees)
            QVERIFY(eventsOf(overview()).contains(u"server_stop"_s));
        // Ends the recording of the declined row; in the other rows the session is idle already.
        run(session->stop());

        const MethodResult unknown
            = run(MethodChannel(host, RecordingExitGuard::channelName()).invokeMethod(u"fly"_s));
        // An unknown method is answered with an error that names it, so a mismatch between host
        // and application does not pass as success.
        QVERIFY(unknown.isError());
        QCOMPARE(unknown.errorMessage, u"Unbekannte Nachricht auf dem Schliesskanal: fly"_s);
    }

    void stopWhileConnectingEndsTheStart()
    {
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        // Holds the start inside the opening of the microphone, which leaves time to stop it in
        // the connecting phase.
        capture->startDelay = std::chrono::milliseconds(300);
        std::optional<RecordingStartResult> result;
        auto starting = [&]() -> QCoro::Task<> {
            auto task = session->start(u"de"_s, u"Abbruch"_s);
            result = co_await std::move(task);
        };
        auto task = starting();
        // The start has run up to its first wait, so the session is connecting before the event
        // loop turns again.
        QCOMPARE(session->phase(), RecordingPhase::connecting);
        QVERIFY(session->isActive());
        run(session->stop());
        // The stop may return before the interrupted start has noticed it, so its result is waited
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        // An interrupted start reports failure and must not bring the session back to recording
        // afterwards.
        QCOMPARE(result->outcome, RecordingStartOutcome::failed);
        QCOMPARE(session->phase(), RecordingPhase::idle);
        QVERIFY(!session->client());
        // Nothing streams, and a new start works.
        QTest::qWait(100);
        QVERIFY(overview().value(u"active"_s).isNull());
        // The same session and capture are used again, to show that the interrupted start left
        // nothing behind that blocks them.
        capture->startDelay = std::chrono::milliseconds(0);
        const auto again = run(session->start(u"de"_s, u"Neu"_s));
        QCOMPARE(again.outcome, RecordingStartOutcome::started);
        run(session->stop());
    }

    void disposeWhileRecordingReleasesEverything()
    {
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        QCOMPARE(run(session->start(u"de"_s, u"Weg"_s)).outcome, RecordingStartOutcome::started);
        // Created after the start, so it counts just what disposing would send.
        QSignalSpy changes(session.get(), &RecordingSession::changed);
        session->dispose();
        QVERIFY(session->isDisposed());
        // The appliance is still told to stop, although the session itself is already disposed of.
        QTRY_VERIFY_WITH_TIMEOUT(eventsOf(overview()).contains(u"server_stop"_s), 10000);
        // Listeners may be gone by now, so a disposed session must stay silent, even while its
        // stop request is under way.
        QCOMPARE(changes.size(), 0);
        session.reset();
        // Turns the event loop once more after the session is destroyed, so that work still
        // pending would show up inside this test.
        QTest::qWait(50);
    }

    // A link slower than the stream, then Stop: either the backlog drains in time (the stop shows
    // its progress, the appliance gets every sample, the copy is whole and goes once the meeting's
    // audio covers it), or it cannot (the copy is kept as broken, offered for upload, and the
    // appliance's shorter audio never sweeps it away).
    void throttledUplinkThenStop_data()
    {
        QTest::addColumn<int>("kbit");
        QTest::addColumn<int>("drainFloorMs");
        QTest::addColumn<bool>("whole");
        // The 3 s of audio become 192000 bytes of floats, or 1536 kbit. That takes about 4 s at
        // 384 kbit per second and 24 s at 64, while the stream itself needs 512.
        QTest::newRow("drains in time") << 384 << 2000 << true;
        QTest::newRow("drain limit too short") << 64 << 0 << false;
    }

    void throttledUplinkThenStop()
    {
        QFETCH(int, kbit);
        QFETCH(int, drainFloorMs);
        QFETCH(bool, whole);
        m_emulator.control("POST", u"/recording/behaviour"_s, QJsonObject { { u"throttle_kbit"_s, kbit } });
        m_drainFloor = std::chrono::milliseconds(drainFloorMs);
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        const auto result = run(session->start(u"de"_s, u"Langsam"_s));
        QCOMPARE(result.outcome, RecordingStartOutcome::started);
        const QString id = *result.meetingId;
        QByteArray captured;
        for (int i = 0; i < 150; ++i) { // 3 s of audio at once
            captured += chunk(i, i % 50 < 25);
            // The last 640 bytes are the chunk just added, so the appliance and the comparison get
            // the same samples.
            capture->push(captured.right(640));
        }
        QList<qint64> progress;
        connect(session.get(), &RecordingSession::changed, this, [&] {
            // Records what is still waiting to be sent, but only during the stop, since a backlog
            // while recording is not shown as progress.
            if (session->phase() == RecordingPhase::stopping && session->drainProgress())
                progress << session->drainProgress()->pending;
        });
        run(session->stop());
        QCOMPARE(session->phase(), RecordingPhase::idle);
        QVERIFY(!progress.isEmpty());
        QVERIFY(session->lastDelivery());
        // The verdict on the delivery decides everything after it: whether the copy needs an
        // upload, whether it counts as broken and whether the sweep may remove it.
        QCOMPARE(session->lastDelivery()->whole(), whole);
        const auto local = session->localRecording();
        QVERIFY(local && local->finished);
        // The local copy is complete in both rows, however little went over the link.
        QCOMPARE(WavSpool::readPcm(local->path).value_or(QByteArray()), captured);
        QCOMPARE(local->needsUpload(), !whole);
        QCOMPARE(local->streamBroken, !whole);
        if (whole) {
            QCOMPARE(progress.last(), 0);
            QCOMPARE(QByteArray::fromBase64(stored(id).value(u"float32_base64"_s).toString().toLatin1()),
                pcm16ToFloat32(captured));
        } else {
            // Two bytes captured become four on the appliance, so twice the captured size would be
            // the full recording of 192000 bytes.
            QVERIFY(stored(id).value(u"float_bytes"_s).toInt() < 2 * captured.size());
        }
        // Never deleted before the appliance's audio covers it.
        QTRY_COMPARE_WITH_TIMEOUT(meeting(id).value(u"status"_s).toString(), u"completed"_s, 30000);
        const KeptRecordings kept = keptCopies();
        // The meeting is completed in both rows, so completion alone does not allow the deletion;
        // the audio on the appliance has to cover the copy.
        QCOMPARE(run(kept.sweep(m_connection)), whole ? 1 : 0);
        QCOMPARE(QFile::exists(local->path), !whole);
        QCOMPARE(kept.pendingUpload().size(), whole ? 0 : 1);
    }

    // The application quits while a recording runs (the desktop session ends): the guard stops it
    // after the application's event loop has ended. A stop that the exit cannot wait for, then
    // dispose, leaves the copy pending (unfinished, offered for upload), never finished; the stop
    // still reaches the appliance. A stop that finishes in time ends the recording as usual.
    void quitDuringARecording_data()
    {
        QTest::addColumn<int>("kbit"); // 0: no throttle
        QTest::addColumn<bool>("idleInTime");
        QTest::newRow("stop within the limit") << 0 << true;
        QTest::newRow("stop slower than the limit") << 16 << false;
    }

    void quitDuringARecording()
    {
        QFETCH(int, kbit);
        QFETCH(bool, idleInTime);
        if (kbit > 0)
            m_emulator.control(
                "POST", u"/recording/behaviour"_s, QJsonObject { { u"throttle_kbit"_s, kbit } });
        // Has to be set before makeSession(), which copies it into the session.
        m_exitStopLimit = std::chrono::milliseconds(idleInTime ? 20000 : 300);
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        const auto result = run(session->start(u"de"_s, u"Feierabend"_s));
        QCOMPARE(result.outcome, RecordingStartOutcome::started);
        // 2 s of audio are 128000 bytes of floats, or 1024 kbit. At 16 kbit per second that takes
        // about 64 s, far beyond the 300 ms the exit may wait.
        for (int i = 0; i < 100; ++i)
            capture->push(chunk(i, true));
        Messenger host;
        Messenger app;
        Messenger::link(host, app);
        // The question would be answered with yes, but a quit is announced by the application and
        // not by the host, so it does not go through requestClose.
        RecordingExitGuard guard(*session, app, []() -> QCoro::Task<bool> { co_return true; });
        // A real quit: the application's loop ends, then aboutToQuit reaches the guard.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        // The posted quit ends this loop at once, and exec() emits aboutToQuit before it returns.
        // Whatever the guard waits for has therefore happened by the next line.
        QCoreApplication::exec();
        QCOMPARE(session->phase() == RecordingPhase::idle, idleInTime);
        // In the slow row the stop is still under way here, and disposing must not mark its copy
        // as finished.
        session->dispose();
        const auto local = session->localRecording();
        QVERIFY(local);
        // The copy appears in the list now that nothing writes to it any more, finished or not.
        const auto listed = keptCopies().forMeeting(*result.meetingId);
        QVERIFY(listed);
        if (idleInTime) {
            QVERIFY(listed->finished && !listed->needsUpload());
        } else {
            QVERIFY(!listed->finished);
            // An unfinished copy counts as pending, so the recording is offered for upload the
            // next time.
            QVERIFY(listed->needsUpload());
            QCOMPARE(keptCopies().pendingUpload().size(), 1);
        }
        // The limit is long because the slow row still sends over the throttled link before its
        // stop gets through.
        QTRY_VERIFY_WITH_TIMEOUT(eventsOf(overview()).contains(u"server_stop"_s), 60000);
        session.reset();
        QTest::qWait(50);
    }

    void disposeWhileRecordingLeavesTheCopyPending()
    {
        ScriptedMicCapture* capture = nullptr;
        auto session = makeSession(capture);
        const auto result = run(session->start(u"de"_s, u"Abgang"_s));
        QCOMPARE(result.outcome, RecordingStartOutcome::started);
        QByteArray captured;
        for (int i = 0; i < 50; ++i) {
            captured += chunk(i, true);
            capture->push(chunk(i, true));
        }
        // Disposed of without a stop first, as happens when the session's owner goes away in the
        // middle of a recording.
        session->dispose();
        const auto local = session->localRecording();
        // Nobody confirmed that the appliance has everything, so the copy stays unfinished and is
        // offered for upload.
        QVERIFY(local && !local->finished && local->needsUpload());
        const auto listed = keptCopies().forMeeting(*result.meetingId);
        QVERIFY(listed && !listed->finished);
        QCOMPARE(keptCopies().pendingUpload().size(), 1);
        // The 50 chunks, 32000 bytes, can be read back although the recording was never closed
        // properly.
        QCOMPARE(WavSpool::readPcm(local->path).value_or(QByteArray()), captured);
        QTRY_VERIFY_WITH_TIMEOUT(eventsOf(overview()).contains(u"server_stop"_s), 10000);
        session.reset();
        QTest::qWait(50);
    }
};

// The session needs the event loop for its network traffic and timers but no windows, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestRecordingSession)
#include "test_recording_session.moc"
