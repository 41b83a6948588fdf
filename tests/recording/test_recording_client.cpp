// The streaming client over real TLS against the appliance emulator: the wire order of a whole
// recording, the samples that reach the appliance (bit-exact), the one-shot acknowledgement and
// its faults (silence, refusals, close codes, a dropped socket), and the pin: a certificate
// replaced after the meeting was created gets no audio at all.
#include "recording/open_pinned_web_socket.h"
#include "recording/recording_client.h"
#include "recording/recording_contract.h"
#include "recording/recording_exception.h"
#include "recording/session_client.h"
#include "scripted_mic_capture.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace mebrix::recording;
using mebrix::testing::appFailureOf;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using mebrix::testing::ScriptedMicCapture;
using mebrix::transport::PinnedConnection;

namespace {

// 20 ms of a ramp that walks the whole 16-bit range, different for every chunk.
QByteArray chunk(int index, int samples = 320)
{
    // The buffer starts uninitialised, which is fine only because the loop below writes both bytes
    // of each sample; a loop that skips a sample would leave random audio in the reference data.
    QByteArray out(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // The values wrap modulo 65536 and shift down to the signed range: chunk 0 starts at
        // -32768, -32155, and chunk 1 at 7919 - 32768 = -24849. With a step of 613 the ramp wraps
        // about every 107 samples, so a lost, swapped or repeated chunk changes the bytes that are
        // compared later.
        const auto value = qint16((index * 7919 + i * 613) % 65536 - 32768);
        // Writes the sample as little-endian bytes whatever the host order is, so the expected
        // audio is the same on each machine.
        qToLittleEndian<qint16>(value, out.data() + 2 * i);
    }
    return out;
}

// Reduces the appliance's timeline to its event names, in the order they were recorded. A run of
// frames shows up as a single "binary" entry, so the list tells the order of the phases and not
// the number of frames.
QStringList eventsOf(const QJsonObject& overview)
{
    QStringList out;
    for (const auto& e : overview.value(u"timeline"_s).toArray())
        out << e.toObject().value(u"event"_s).toString();
    return out;
}

// Turns the recorded requests into "METHOD /path" lines and drops those outside the sessions and
// recording paths. The prefix match also keeps longer paths such as /api/v1/sessions/m-1, which is
// how the DELETE of a meeting becomes visible to the tests.
QStringList requestLines(const QJsonArray& requests)
{
    QStringList out;
    for (const auto& r : requests) {
        const QJsonObject o = r.toObject();
        const QString path = o.value(u"path"_s).toString();
        if (path.startsWith(u"/api/v1/sessions"_s) || path.startsWith(u"/api/v1/recording"_s))
            out << o.value(u"method"_s).toString() + u' ' + path;
    }
    return out;
}

} // namespace

// One emulator serves all tests of the class, so whatever a test changes in it must be undone by
// init() or by the test itself. Qt Test runs the private slots in order, and runs a test with a
// matching _data slot once for each row.
class TestRecordingClient : public QObject {
    Q_OBJECT

    Emulator m_emulator;
    // Filled anew by init() before each test and each data row, with the emulator's present
    // fingerprint and a token for its user.
    PinnedConnection m_connection;

    // Asks the emulator again on each call, so the result is a snapshot; call it after the step
    // whose effect is to be checked.
    QJsonObject overview() { return m_emulator.control("GET", u"/recording"_s).body.toObject(); }

    // Waits (real time, at most 10 s) until the appliance holds `frames` frames of a recording.
    bool waitForFrames(const QString& id, int frames)
    {
        // qWaitFor keeps the event loop running between polls, and the client needs that loop to
        // write its frames. An unknown id or a missing field reads as 0 frames, so such a mistake
        // ends as a timeout and a false result.
        return QTest::qWaitFor(
            [&] {
                return m_emulator.control("GET", u"/recording/sessions/"_s + id)
                           .body.toObject()
                           .value(u"frames"_s)
                           .toInt()
                    >= frames;
            },
            10000);
    }

    // The normal operations with the wait for the acknowledgement cut to 400 ms, so that the row
    // with a silent appliance ends quickly. The other operations stay as bound() sets them.
    RecordingClient::Operations fastOps()
    {
        auto ops = RecordingClient::Operations::bound();
        ops.ackTimeout = std::chrono::milliseconds(400);
        return ops;
    }

private Q_SLOTS:
    // If the emulator does not start, this check fails and Qt Test skips the remaining tests
    // instead of letting each one fail on its own.
    void initTestCase() { QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error())); }

    // Runs before each test and each data row. It clears scripted behaviour and records first and
    // builds the connection last, because tests delete tokens or swap the certificate, and a
    // connection kept from an earlier test could carry values that no longer hold.
    void init()
    {
        m_emulator.reset();
        m_emulator.control("POST", u"/recording/reset"_s, QJsonObject {});
        m_emulator.clearRecords();
        m_connection = PinnedConnection { m_emulator.host(), m_emulator.port(), std::nullopt,
            m_emulator.fingerprint(), m_emulator.tokenFor(u"anna.schmidt"_s) };
    }

    void wholeRecording()
    {
        ScriptedMicCapture capture;
        RecordingClient client(&capture, m_connection);
        QSignalSpy failures(&client, &RecordingClient::failure);
        run(client.start(u"mic-7"_s, u"de"_s, std::nullopt, u"Wochenrunde"_s));
        QVERIFY(client.isStreaming());
        QCOMPARE(capture.lastDevice, std::optional<QString>(u"mic-7"_s));
        // The id has to be read while the recording runs: stop() clears it, as checked below, and
        // the stored recording can be fetched only by this id.
        const QString id = client.sessionId().value_or(QString());
        QVERIFY(!id.isEmpty());

        QByteArray captured;
        for (int i = 0; i < 50; ++i) {
            // The lengths run from 160 to 209 samples, 9225 samples or 18 450 bytes in total.
            // Uneven lengths make it visible if chunks were regrouped into frames of a fixed size.
            const QByteArray pcm = chunk(i, 160 + i); // any length, never split or joined
            captured += pcm;
            capture.push(pcm);
        }
        // sentBytes() counts the 16-bit samples as captured, not the float32 bytes on the wire,
        // which are twice as many.
        QCOMPARE(client.sentBytes(), captured.size());
        // One frame for each chunk: the count has to reach 50 while the stream is still open,
        // before the stop begins.
        QVERIFY(waitForFrames(id, 50));
        run(client.stop());
        QVERIFY(!capture.running);
        QVERIFY(!client.sessionId());

        const QJsonObject stored = m_emulator.control("GET", u"/recording/sessions/"_s + id).body.toObject();
        QCOMPARE(stored.value(u"frames"_s).toInt(), 50);
        QCOMPARE(stored.value(u"bad_frames"_s).toInt(), 0);
        // Compares whole byte arrays with no tolerance, so a single changed, missing or reordered
        // sample fails the test.
        QCOMPARE(QByteArray::fromBase64(stored.value(u"float32_base64"_s).toString().toLatin1()),
            pcm16ToFloat32(captured));
        QCOMPARE(stored.value(u"ended"_s).toString(), u"stop"_s);
        QVERIFY(stored.value(u"stop_message"_s).toBool());

        // Wire order: meeting, upgrade, init, ack, frames, stop message, close, server stop.
        QCOMPARE(eventsOf(overview()),
            (QStringList {
                u"open"_s, u"init"_s, u"ack"_s, u"binary"_s, u"text"_s, u"close"_s, u"server_stop"_s }));
        // Requests are read once and used for both checks: first the order of the calls, then the
        // content of each.
        const QJsonArray requests = m_emulator.requests();
        QCOMPARE(requestLines(requests),
            (QStringList { u"POST /api/v1/sessions"_s, u"GET /api/v1/recording/ws"_s,
                u"POST /api/v1/recording/stop"_s }));
        for (const auto& r : requests) {
            const QJsonObject o = r.toObject();
            // The body is compared as text, so the order of the keys and the compact form matter
            // as well as the values. No project was given at the start, and the body has no field
            // for it.
            if (o.value(u"path"_s).toString() == u"/api/v1/sessions"_s)
                QCOMPARE(o.value(u"body"_s).toString(), uR"({"title":"Wochenrunde","system_audio":false})"_s);
            if (o.value(u"path"_s).toString() == u"/api/v1/recording/ws"_s) {
                // The emulator's records never hold the token (it travels in the query).
                QCOMPARE(o.value(u"query"_s).toString(), u"token=***"_s);
                QVERIFY(!QJsonDocument(o).toJson().contains(m_connection.token.toUtf8()));
            }
        }
        // Index 1 is the init message because the timeline was just checked to begin with "open"
        // and "init"; moved above that check, the index would rest on nothing.
        const QJsonObject init
            = overview().value(u"timeline"_s).toArray().at(1).toObject().value(u"message"_s).toObject();
        QCOMPARE(init.value(u"session_id"_s).toString(), id);
        QCOMPARE(init.value(u"language"_s).toString(), u"de"_s);
        QCOMPARE(init.value(u"stream_type"_s).toString(), u"browser_mic"_s);
        // Leaves the event loop 50 ms, so that a failure signalled late, after stop() has
        // returned, is still counted by the spy.
        QTest::qWait(50);
        QCOMPARE(failures.size(), 0);
    }

    void chunksAfterStopAreDropped()
    {
        ScriptedMicCapture capture;
        RecordingClient client(&capture, m_connection);
        run(client.start(std::nullopt, u"en"_s, std::nullopt, std::nullopt));
        capture.push(chunk(1));
        run(client.stop());
        capture.push(chunk(2));
        // Only the first chunk counts: 320 samples of 2 bytes are 640. The total stays readable
        // after the stop.
        QCOMPARE(client.sentBytes(), 640);
        // Index 0 is this test's recording, since init() reset the recordings before it. No wait
        // for frames is needed here, because stop() returns only after the queued frame has been
        // handed over.
        const QJsonObject stored = overview().value(u"recordings"_s).toArray().at(0).toObject();
        QCOMPARE(stored.value(u"frames"_s).toInt(), 1);
    }

    void startWhileStreamingIsRefused()
    {
        ScriptedMicCapture capture;
        RecordingClient client(&capture, m_connection);
        run(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        // The second start must fail without touching the first: the stream is still up afterwards
        // and is then ended by a normal stop.
        const auto failure = appFailureOf(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        QVERIFY(failure);
        QCOMPARE(failure->type, u"RecordingRejectedException"_s);
        QCOMPARE(
            failure->message, u"Die Appliance hat die Aufnahme abgelehnt: Es laeuft schon eine Aufnahme."_s);
        QVERIFY(client.isStreaming());
        run(client.stop());
    }

    void startFailures_data()
    {
        QTest::addColumn<QJsonObject>("behaviour");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        // These two columns describe the clean-up the client owes after a failed start. Where the
        // appliance refuses outright, the new meeting is deleted and no stop is sent. Where it
        // stays silent, closes or drops the socket, a stop is sent and the meeting is kept. Where
        // the handshake itself is wrong, neither happens.
        QTest::addColumn<bool>("serverStop");
        QTest::addColumn<bool>("meetingDeleted");
        QTest::newRow("no acknowledgement")
            << QJsonObject { { u"silent"_s, true } } << false << u"RecordingNetworkException"_s
            << u"Die Appliance war nicht erreichbar: Der Server hat die Anmeldung des Streams nicht bestaetigt."_s
            << true << false;
        // This row needs no scripted behaviour: the stale flag makes the test body plant a
        // leftover recording on the appliance, and the refusal follows from that.
        QTest::newRow("already recording") << QJsonObject {} << true << u"RecordingAlreadyActiveException"_s
                                           << u"Auf dem Gerät läuft noch eine Aufnahme."_s << false << true;
        // The text the appliance sends is carried into the message the user sees, after the fixed
        // German prefix.
        QTest::newRow("refused with a message")
            << QJsonObject { { u"refuse"_s, QJsonObject { { u"message"_s, u"Speicher voll"_s } } } } << false
            << u"RecordingRejectedException"_s << u"Die Appliance hat die Aufnahme abgelehnt: Speicher voll"_s
            << false << true;
        // The same type and message as the row with a leftover recording, reached through an error
        // text instead; the raw text does not appear in the message.
        QTest::newRow("refused as already recording by error text")
            << QJsonObject { { u"refuse"_s, QJsonObject { { u"error"_s, u"already recording"_s } } } }
            << false << u"RecordingAlreadyActiveException"_s << u"Auf dem Gerät läuft noch eine Aufnahme."_s
            << false << true;
        // Close code 1008 is reported as a disabled account, both here and after the
        // acknowledgement; other codes give a more general failure.
        QTest::newRow("close 1008 before the acknowledgement")
            << QJsonObject { { u"close_before_ack"_s, 1008 } } << false
            << u"RecordingAccountDisabledException"_s << u"Das Konto wurde gesperrt."_s << true << false;
        QTest::newRow("close 1011 before the acknowledgement")
            << QJsonObject { { u"close_before_ack"_s, 1011 } } << false << u"RecordingRejectedException"_s
            << u"Die Appliance hat die Aufnahme abgelehnt: Der Server hat die Verbindung vor der Bestaetigung geschlossen."_s
            << true << false;
        // A socket dropped without a close frame gives the same type and message as close 1011
        // above. After the acknowledgement the same drop counts as a network failure instead.
        QTest::newRow("dropped before the acknowledgement")
            << QJsonObject { { u"drop_before_ack"_s, true } } << false << u"RecordingRejectedException"_s
            << u"Die Appliance hat die Aufnahme abgelehnt: Der Server hat die Verbindung vor der Bestaetigung geschlossen."_s
            << true << false;
        QTest::newRow("wrong Sec-WebSocket-Accept")
            << QJsonObject { { u"wrong_accept"_s, true } } << false << u"RecordingRejectedException"_s
            << u"Die Appliance hat die Aufnahme abgelehnt: Der Server hat den WebSocket-Handshake nicht "
               u"korrekt "
               u"bestaetigt (Sec-WebSocket-Accept passt nicht)."_s
            << false << false;
    }
    void startFailures()
    {
        QFETCH(QJsonObject, behaviour);
        QFETCH(bool, stale);
        QFETCH(QString, type);
        QFETCH(QString, message);
        QFETCH(bool, serverStop);
        QFETCH(bool, meetingDeleted);
        // The behaviour must be in place before start(), since it changes how the appliance
        // answers the upgrade and the init message.
        m_emulator.control("POST", u"/recording/behaviour"_s, behaviour);
        if (stale)
            m_emulator.control("POST", u"/recording/stale"_s, QJsonObject {});
        ScriptedMicCapture capture;
        RecordingClient client(&capture, m_connection, fastOps());
        // Receives the text of a failure that is not one of the application's own, so an
        // unexpected error shows up in the test output rather than only as a missing result.
        QString other;
        const auto failure
            = appFailureOf(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt), &other);
        QVERIFY2(failure, qPrintable(other));
        QCOMPARE(failure->type, type);
        QCOMPARE(failure->message, message);
        QVERIFY(!client.isStreaming());
        QVERIFY(!capture.running);
        // The microphone was started once even though the start failed, so the client opens it
        // before the network steps and has to stop it again on each of these paths.
        QCOMPARE(capture.starts, 1);

        const QStringList lines = requestLines(m_emulator.requests());
        // Comparing with the expected flag checks both directions: a missing stop request fails
        // the test, and so does one that should not have been sent.
        QCOMPARE(lines.contains(u"POST /api/v1/recording/stop"_s), serverStop);
        QCOMPARE(std::any_of(
                     lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(u"DELETE "_s); }),
            meetingDeleted);
        // A failed start never sends the stop message.
        QVERIFY(!eventsOf(overview()).contains(u"text"_s));
    }

    void failuresAfterTheAcknowledgement_data()
    {
        QTest::addColumn<QJsonObject>("behaviour");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        // The fault strikes after three frames, so the start succeeds and the failure can reach
        // the caller only through the signal.
        QTest::newRow("close 1008") << QJsonObject { { u"close_after_frames"_s,
            QJsonObject { { u"frames"_s, 3 }, { u"code"_s, 1008 } } } }
                                    << u"RecordingAccountDisabledException"_s
                                    << u"Das Konto wurde gesperrt."_s;
        QTest::newRow("close 1001")
            << QJsonObject { { u"close_after_frames"_s,
                   QJsonObject { { u"frames"_s, 3 }, { u"code"_s, 1001 } } } }
            << u"RecordingNetworkException"_s
            << u"Die Appliance war nicht erreichbar: Die Verbindung zur Appliance wurde beendet."_s;
        QTest::newRow("socket dropped mid-stream")
            << QJsonObject { { u"drop_after_frames"_s, 3 } } << u"RecordingNetworkException"_s
            << u"Die Appliance war nicht erreichbar: Die Verbindung zur Appliance wurde beendet."_s;
    }
    void failuresAfterTheAcknowledgement()
    {
        QFETCH(QJsonObject, behaviour);
        QFETCH(QString, type);
        QFETCH(QString, message);
        m_emulator.control("POST", u"/recording/behaviour"_s, behaviour);
        ScriptedMicCapture capture;
        RecordingClient client(&capture, m_connection);
        QList<mebrix::testing::Failure> failures;
        connect(&client, &RecordingClient::failure, this, [&](std::exception_ptr error) {
            // The signal carries an exception_ptr, and rethrowing is the way to get at the
            // concrete type. Only RecordingException is caught, so an error of another kind is not
            // quietly added to the list.
            try {
                std::rethrow_exception(error);
            } catch (const RecordingException& e) {
                failures.append({ e.typeName(), e.message(), e.hint() });
            }
        });
        run(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        // Chunks keep coming from the microphone; they go to the dead socket until the stop.
        for (int i = 0; i < 20 && failures.isEmpty(); ++i) {
            capture.push(chunk(i));
            // The wait runs the event loop, which lets the frame go out and the appliance's close
            // come in; without it all twenty chunks would pile up before the client noticed
            // anything.
            QTest::qWait(20);
        }
        QVERIFY(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 5000));
        // Gives a second report time to arrive, so the count below proves that one broken stream
        // is reported once.
        QTest::qWait(100);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().type, type);
        QCOMPARE(failures.first().message, message);
        // A chunk that arrives after the failure must do no harm, and the stop after it must still
        // complete and switch off the microphone.
        capture.push(chunk(99));
        run(client.stop());
        QVERIFY(!capture.running);
    }

    void micErrorsGoToFailures()
    {
        ScriptedMicCapture capture;
        RecordingClient client(&capture, m_connection);
        QSignalSpy failures(&client, &RecordingClient::failure);
        run(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        capture.fail(u"Treiber weg"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), 2000);
        try {
            // The first element is the first emitted signal, and its first argument is the error.
            // An exception of another type passes the catch below and fails the test.
            std::rethrow_exception(failures.first().first().value<std::exception_ptr>());
        } catch (const MicUnavailableException& e) {
            QCOMPARE(e.reason(), u"Treiber weg"_s);
        }
        // A microphone error is reported but does not end the recording by itself; the caller
        // still has to stop it.
        QVERIFY(client.isStreaming());
        run(client.stop());
    }

    // The id comes from the appliance: it reaches the one meeting it names, never another path.
    void deleteSessionSendsTheIdAsOneSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("target");
        QTest::newRow("plain") << u"m-1"_s << u"/api/v1/sessions/m-1"_s;
        QTest::newRow("dot") << u"."_s << u"/api/v1/sessions/%2E"_s;
        // Left as it is, ".." would be a step up the path, from /api/v1/sessions/.. to /api/v1.
        // Encoded as %2E%2E it stays an id.
        QTest::newRow("dot dot") << u".."_s << u"/api/v1/sessions/%2E%2E"_s;
        // The slash, question mark and hash become %2F, %3F and %23, so the id can open neither a
        // new segment nor a query nor a fragment. The dots stay plain here, because the segment as
        // a whole is not a dot segment.
        QTest::newRow("slash and query") << u"../users?x#y"_s << u"/api/v1/sessions/..%2Fusers%3Fx%23y"_s;
    }
    void deleteSessionSendsTheIdAsOneSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, target);
        run(mebrix::recording::deleteSession(m_connection, id));
        const QJsonArray requests = m_emulator.requests(1);
        QCOMPARE(requests.last().toObject().value(u"method"_s).toString(), u"DELETE"_s);
        QCOMPARE(requests.last().toObject().value(u"target"_s).toString(), target);
    }

    void failingServerStopGoesToFailures()
    {
        ScriptedMicCapture capture;
        RecordingClient client(&capture, m_connection);
        QSignalSpy failures(&client, &RecordingClient::failure);
        run(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        // The fault matches the path of the server stop alone, so the stream itself ends normally
        // and only the last request gets the 500.
        m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/recording/stop"_s } } },
            { u"respond"_s,
                QJsonObject { { u"status"_s, 500 }, { u"body"_s, uR"({"detail":"kaputt"})"_s } } } });
        run(client.stop()); // never fails
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), 2000);
        try {
            std::rethrow_exception(failures.first().first().value<std::exception_ptr>());
        } catch (const RecordingNetworkException& e) {
            // The detail text of the error body has to survive into the reason, otherwise the
            // report would not say why the stop failed.
            QVERIFY2(e.reason().contains(u"kaputt"_s), qPrintable(e.reason()));
        }
    }

    void captureFailureCreatesNoMeeting()
    {
        ScriptedMicCapture capture;
        capture.failStart = true;
        RecordingClient client(&capture, m_connection);
        const auto failure = appFailureOf(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        QVERIFY(failure);
        QCOMPARE(failure->type, u"MicUnavailableException"_s);
        // The microphone is opened before the meeting is created, so a device that fails leaves no
        // empty meeting behind on the appliance. Swapping these two steps in the client would
        // break this check.
        QVERIFY(requestLines(m_emulator.requests()).isEmpty());
    }

    void expiredTokenIsRejectedAtTheUpgrade()
    {
        ScriptedMicCapture capture;
        auto ops = RecordingClient::Operations::bound();
        const QString good = m_connection.token;
        // The meeting is made with a valid token, the socket sees a revoked one.
        ops.createSession = [this, good](PinnedConnection c, std::optional<QString> p,
                                std::optional<QString> t, bool s) -> QCoro::Task<QString> {
            c.token = good;
            auto task = createSession(c, p, t, s);
            const QString id = co_await std::move(task);
            // The tokens go away after the meeting exists and before its id is returned, which
            // places the revocation exactly between the two network steps of the start.
            m_emulator.control("DELETE", u"/tokens"_s);
            co_return id;
        };
        RecordingClient client(&capture, m_connection, ops);
        const auto failure = appFailureOf(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        QVERIFY(failure);
        QCOMPARE(failure->type, u"RecordingRejectedException"_s);
        // Only the fixed beginning is compared; what follows the status is left open.
        QVERIFY2(failure->message.startsWith(
                     u"Die Appliance hat die Aufnahme abgelehnt: HTTP 401 beim Upgrade: "_s),
            qPrintable(failure->message));
        QVERIFY(!capture.running);
    }

    void replacedCertificateGetsNoAudio()
    {
        ScriptedMicCapture capture;
        auto ops = RecordingClient::Operations::bound();
        ops.createSession = [this](PinnedConnection c, std::optional<QString> p, std::optional<QString> t,
                                bool s) -> QCoro::Task<QString> {
            auto task = createSession(c, p, t, s);
            const QString id = co_await std::move(task);
            // The swap happens once the meeting is there, so the first connection matched the pin
            // and the one for the stream does not. Clearing the records next leaves only what
            // arrives after the swap for the checks below.
            m_emulator.newCertificate();
            m_emulator.clearRecords();
            co_return id;
        };
        RecordingClient client(&capture, m_connection, ops);
        const auto failure = appFailureOf(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        QVERIFY(failure);
        QCOMPARE(failure->type, u"RecordingPinMismatchException"_s);
        QVERIFY(!capture.running);
        // From the appliance's side: one connection, handshake refused, not one byte of a request.
        const QJsonArray connections = m_emulator.connections(1);
        QCOMPARE(connections.size(), 1);
        const QJsonObject c = connections.first().toObject();
        QCOMPARE(c.value(u"bytes_received"_s).toInt(), 0);
        QCOMPARE(c.value(u"requests"_s).toInt(), 0);
        QVERIFY(m_emulator.requests().isEmpty());
        QVERIFY(overview().value(u"recordings"_s).toArray().isEmpty());
        // Later tests share this emulator, so the original certificate has to be put back.
        m_emulator.restoreCertificate();
    }

    void disposeStopsAndReleasesTheCapture()
    {
        ScriptedMicCapture capture;
        auto client = std::make_unique<RecordingClient>(&capture, m_connection);
        run(client->start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        // Dispose is called on a running recording without a stop before it, so it has to do the
        // stop itself; the last request below shows that the appliance was told too.
        run(client->dispose());
        QVERIFY(capture.disposed);
        QCOMPARE(requestLines(m_emulator.requests()).last(), u"POST /api/v1/recording/stop"_s);
    }

    // The appliance acknowledges and ends the socket in the same read: the start fails as a start
    // that the appliance ended, and nothing streams into the dead socket.
    void endRightAfterTheAcknowledgement_data()
    {
        QTest::addColumn<QJsonObject>("behaviour");
        QTest::addColumn<QString>("type");
        // Even a normal close, code 1000, counts as a rejection when it comes straight after the
        // acknowledgement, because no recording can follow it.
        QTest::newRow("close") << QJsonObject { { u"close_after_ack"_s, 1000 } }
                               << u"RecordingRejectedException"_s;
        QTest::newRow("account disabled")
            << QJsonObject { { u"close_after_ack"_s, 1008 } } << u"RecordingAccountDisabledException"_s;
        QTest::newRow("protocol error")
            << QJsonObject { { u"garbage_after_ack"_s, true } } << u"RecordingNetworkException"_s;
    }

    void endRightAfterTheAcknowledgement()
    {
        QFETCH(QJsonObject, behaviour);
        QFETCH(QString, type);
        m_emulator.control("POST", u"/recording/behaviour"_s, behaviour);
        ScriptedMicCapture capture;
        RecordingClient client(&capture, m_connection);
        const auto failure = appFailureOf(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        QVERIFY(failure);
        QCOMPARE(failure->type, type);
        QVERIFY(!client.isStreaming());
        QVERIFY(!capture.running);
        // Proves that the acknowledgement really went out, which sets these rows apart from those
        // where the socket ends before it.
        QVERIFY(eventsOf(overview()).contains(u"ack"_s));
    }

    // A link slower than the stream: the stop waits until the appliance took the backlog, then
    // sends the stop message; the appliance holds every sample and the delivery is whole.
    void throttledUplinkDeliversEveryByteAtStop()
    {
        // 384 kbit/s: three quarters of the stream's 512 kbit/s.
        m_emulator.control("POST", u"/recording/behaviour"_s, QJsonObject { { u"throttle_kbit"_s, 384 } });
        ScriptedMicCapture capture;
        RecordingClient client(&capture, m_connection);
        QSignalSpy failures(&client, &RecordingClient::failure);
        QSignalSpy draining(&client, &RecordingClient::draining);
        run(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        const QString id = client.sessionId().value_or(QString());
        // 3 s of audio at once: far more than the link carries before the stop.
        QByteArray captured;
        // The loop never returns to the event loop, so the chunks queue up. They make 150 * 1280 =
        // 192 000 stream bytes, which take about 4 s at 384 kbit/s.
        for (int i = 0; i < 150; ++i) {
            captured += chunk(i);
            capture.push(chunk(i));
        }
        QVERIFY(client.pendingBytes() > 0);
        run(client.stop());
        QCOMPARE(failures.size(), 0);
        QVERIFY(!draining.isEmpty());
        // The last progress report has to say that 0 bytes are left, so a display that follows the
        // signal does not stay at a remainder.
        QCOMPARE(draining.last().at(0).toLongLong(), 0);
        const RecordingClient::Delivery& delivery = client.delivery();
        QVERIFY(delivery.drained);
        QVERIFY(delivery.closedCleanly);
        QVERIFY(delivery.serverStopped);
        QVERIFY(delivery.whole());
        // Queued and delivered bytes are counted as 16-bit audio, here 150 * 640 = 96 000,
        // although twice that travels as float32.
        QCOMPARE(delivery.queuedBytes, captured.size());
        QCOMPARE(delivery.deliveredBytes(), captured.size());
        const QJsonObject stored = m_emulator.control("GET", u"/recording/sessions/"_s + id).body.toObject();
        QCOMPARE(QByteArray::fromBase64(stored.value(u"float32_base64"_s).toString().toLatin1()),
            pcm16ToFloat32(captured));
        QVERIFY(stored.value(u"stop_message"_s).toBool());
        // The stop message came after the last frame.
        const QStringList events = eventsOf(overview());
        // Cuts off everything before the first frame, so the check covers only the order from the
        // audio to the end.
        QCOMPARE(events.mid(events.indexOf(u"binary"_s)),
            (QStringList { u"binary"_s, u"text"_s, u"close"_s, u"server_stop"_s }));
    }

    // The same link with a drain limit too short for the backlog: the delivery is not whole (the
    // session keeps the copy as broken), and the stop still ends the appliance's recording.
    void drainThatCannotFinishIsNotWhole()
    {
        m_emulator.control("POST", u"/recording/behaviour"_s, QJsonObject { { u"throttle_kbit"_s, 64 } });
        ScriptedMicCapture capture;
        auto ops = RecordingClient::Operations::bound();
        // With no lower limit the time allowed follows from the backlog alone. The 400 chunks are
        // 512 000 stream bytes, and 64 kbit/s carries 8000 bytes a second, hence the 64 s needed.
        ops.drainFloor = std::chrono::milliseconds(0);
        // Keeps the wait for the close short, since the appliance is still busy with the backlog
        // when the drain gives up.
        ops.closeWait = std::chrono::milliseconds(500);
        RecordingClient client(&capture, m_connection, ops);
        run(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        for (int i = 0; i < 400; ++i) // 8 s of audio: 16 s of drain allowed, 64 s needed
            capture.push(chunk(i));
        QVERIFY(client.drainLimitFor(client.pendingBytes()) < std::chrono::seconds(20));
        run(client.stop());
        const RecordingClient::Delivery& delivery = client.delivery();
        QVERIFY(!delivery.drained);
        QVERIFY(!delivery.whole());
        QVERIFY(delivery.deliveredBytes() < delivery.queuedBytes);
        // The server stop is a request of its own and does not wait behind the stuck audio, so it
        // gets through although the stream did not finish.
        QVERIFY(delivery.serverStopped);
        QCOMPARE(requestLines(m_emulator.requests()).last(), u"POST /api/v1/recording/stop"_s);
    }

    // A peer that stops reading and answering (no reset): its silence to pings breaks the stream
    // within one ping interval plus the pong deadline; chunks keep being captured, none is queued.
    void blackHoleBreaksTheStreamByPing()
    {
        m_emulator.control(
            "POST", u"/recording/behaviour"_s, QJsonObject { { u"black_hole_after_frames"_s, 5 } });
        ScriptedMicCapture capture;
        auto ops = RecordingClient::Operations::bound();
        ops.pingInterval = std::chrono::milliseconds(200);
        ops.pongDeadline = std::chrono::milliseconds(1000);
        RecordingClient client(&capture, m_connection, ops);
        QSignalSpy failures(&client, &RecordingClient::failure);
        run(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        int index = 0;
        QTimer source; // real-time microphone: 20 ms chunks
        connect(&source, &QTimer::timeout, this, [&] { capture.push(chunk(index++)); });
        source.start(20);
        // One ping interval of 200 ms and a pong deadline of 1000 ms make the 1200; the other 5000
        // ms are slack for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), 1200 + 5000);
        try {
            std::rethrow_exception(failures.first().first().value<std::exception_ptr>());
        } catch (const RecordingNetworkException&) {
        }
        // Lost stream and running recording hold at the same time here, so code that asks only
        // isStreaming() does not learn that the appliance gets nothing any more.
        QVERIFY(client.streamLost());
        QVERIFY(client.isStreaming()); // the recording goes on (into the local copy)
        const qint64 queued = client.delivery().queuedBytes;
        const int before = index;
        QTRY_VERIFY(index > before + 10);
        // sentBytes() goes on counting each captured chunk after the stream is lost, at 640 bytes
        // each; only queuedBytes tells what was meant for the socket.
        QCOMPARE(client.sentBytes(), qint64(index) * 640);
        QTest::qWait(100);
        QCOMPARE(failures.size(), 1);
        // The timer has to stop first, because stop() runs the event loop and the timer would
        // otherwise push more chunks meanwhile.
        source.stop();
        run(client.stop());
        QVERIFY(!client.delivery().whole());
        QVERIFY(client.delivery().queuedBytes >= queued);
        // The gap between the two numbers is the audio captured after the loss, which must never
        // have been queued.
        QVERIFY(client.delivery().queuedBytes < client.sentBytes());
    }

    // A peer that stops reading while a fast source keeps sending: once the backlog passes its
    // bound the stream counts as broken and nothing more is queued, so memory stays bounded.
    void blackHoleBacklogStaysBounded()
    {
        m_emulator.control(
            "POST", u"/recording/behaviour"_s, QJsonObject { { u"black_hole_after_frames"_s, 5 } });
        ScriptedMicCapture capture;
        auto ops = RecordingClient::Operations::bound();
        // The stream carries 16 000 float32 samples, or 64 000 bytes, a second, so 2 s make the
        // 128 000.
        ops.maxBacklog = std::chrono::milliseconds(2000); // 128 000 stream bytes
        ops.pongDeadline = std::chrono::hours(1); // only the backlog decides here
        RecordingClient client(&capture, m_connection, ops);
        QSignalSpy failures(&client, &RecordingClient::failure);
        run(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        // Ten times real time: 200 ms of audio every 20 ms, for 60 s of audio.
        int index = 0;
        qint64 peak = 0;
        QTimer source;
        connect(&source, &QTimer::timeout, this, [&] {
            // Each tick adds 10 * 1280 = 12 800 stream bytes, so with nothing leaving the socket
            // the bound is reached after about ten ticks.
            for (int i = 0; i < 10; ++i)
                capture.push(chunk(index++));
            // Measured after each tick, while the source still runs, because the backlog at the
            // end would not show an earlier peak.
            peak = std::max(peak, client.pendingBytes());
            if (index >= 3000)
                source.stop();
        });
        source.start(20);
        // 3000 chunks in tens are 300 ticks, about 6 s of real time; the 60 s are only an upper
        // limit.
        QTRY_VERIFY_WITH_TIMEOUT(!source.isActive(), 60000);
        QCOMPARE(failures.size(), 1);
        QVERIFY(client.streamLost());
        QCOMPARE(client.sentBytes(), qint64(3000) * 640);
        // At most the bound and the frame that crossed it (with its framing, a ping, TLS overhead).
        QVERIFY2(peak <= 128000 + 2 * 1300, qPrintable(QString::number(peak)));
        QVERIFY(client.delivery().queuedBytes == 0 || client.delivery().queuedBytes < client.sentBytes());
        run(client.stop());
        QVERIFY(!client.delivery().whole());
    }
};

// Runs the tests with a core application and no GUI, which still provides the event loop that
// sockets and timers need. The moc include after it is required because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecordingClient)
#include "test_recording_client.moc"
