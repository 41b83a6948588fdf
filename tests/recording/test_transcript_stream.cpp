// The live transcript: status events read into durations and fragments, the fragment key of the
// session's merge, and the event stream over real TLS from the emulator, which makes numbered
// sentences out of the audio the streaming client sends.
#include "recording/recording_client.h"
#include "recording/recording_exception.h"
#include "recording/recording_status.h"
#include "recording/sse_transcript_stream.h"
#include "scripted_mic_capture.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace mebrix::recording;
using mebrix::meetings::TranscriptFragment;
using mebrix::testing::appFailureOf;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using mebrix::testing::ScriptedMicCapture;
using mebrix::transport::PinnedConnection;

namespace {

// `ms` milliseconds of a 220 Hz tone (or silence) as 20 ms chunks.
QList<QByteArray> audio(int ms, bool tone)
{
    // Each chunk holds 320 samples of two bytes at 16000 per second, which is 20 ms. A length that
    // is no multiple of 20 is rounded up: 300 ms gives exactly 15 chunks, 310 ms would give 16.
    QList<QByteArray> chunks;
    // The phase lives across calls and also advances during silence, so a tone that resumes does
    // so at the position the running sample count gives it.
    static int phase = 0;
    for (int done = 0; done < ms; done += 20) {
        QByteArray chunk(640, Qt::Uninitialized);
        for (int i = 0; i < 320; ++i, ++phase) {
            const double v = tone ? 0.3 * std::sin(2 * M_PI * 220.0 * phase / 16000.0) : 0.0;
            qToLittleEndian<qint16>(qint16(std::lround(v * 32767)), chunk.data() + 2 * i);
        }
        chunks << chunk;
    }
    return chunks;
}

// Turns a stored exception back into a type name by rethrowing it. The pointer must not be null,
// since rethrowing a null one is undefined. An exception from outside the Mebrix hierarchy gives
// nullopt, which then fails the comparison instead of ending the test run.
std::optional<QString> failureType(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const mebrix::errors::MebrixException& e) {
        return e.typeName();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// One emulator serves the whole class and is started once; init() runs before each test function
// and each data row, and gives it a fresh state and a fresh connection. The table tests at the top
// need neither, since they call the parsing and key functions directly.
class TestTranscriptStream : public QObject {
    Q_OBJECT

    Emulator m_emulator;
    PinnedConnection m_connection;

private Q_SLOTS:
    void statusFromEvent_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("durationMs"); // -1: none
        QTest::addColumn<QStringList>("texts");
        // Covers several rules at once: 1.2345 s is 1234.5 ms and rounds up to 1235, " a " is
        // trimmed to "a", the blank text is dropped, and the bare 5 in the list is skipped without
        // spoiling its neighbours.
        QTest::newRow("full")
            << uR"({"is_recording":true,"duration":1.2345,"transcript_fragments":)"
               uR"([{"text":" a ","offset_sec":0.5,"chunk_index":0},{"text":"  "},5,{"text":"b"}]})"_s
            << true << qint64(1235) << QStringList { u"a"_s, u"b"_s };
        QTest::newRow("whole seconds") << uR"({"duration":3})"_s << true << qint64(3000) << QStringList {};
        // A field of the wrong type counts as absent, while the event as a whole stays valid.
        QTest::newRow("duration as text") << uR"({"duration":"3"})"_s << true << qint64(-1) << QStringList {};
        QTest::newRow("fragments not a list")
            << uR"({"transcript_fragments":{"text":"a"}})"_s << true << qint64(-1) << QStringList {};
        // Valid JSON is not enough: an array at the top level gives no status at all, just like
        // text that is not JSON.
        QTest::newRow("not an object") << u"[1,2]"_s << false << qint64(-1) << QStringList {};
        QTest::newRow("not JSON") << u"status"_s << false << qint64(-1) << QStringList {};
    }
    void statusFromEvent()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        QFETCH(qint64, durationMs);
        QFETCH(QStringList, texts);
        const auto status = RecordingStatus::tryFrom(json);
        QCOMPARE(status.has_value(), valid);
        // Rows that expect no status end here, because the optional must not be dereferenced when
        // empty.
        if (!status)
            return;
        QCOMPARE(status->duration ? status->duration->count() : -1, durationMs);
        QStringList got;
        for (const auto& f : status->fragments)
            got << f.text;
        QCOMPARE(got, texts);
    }

    // The key is chunk index, offset and text joined by bars. A whole offset keeps one decimal
    // (2.0), other offsets use the shortest form (0.1), and a missing index or offset is written
    // as -1 or -1.0.
    void keys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("offset"); // NaN: none
        QTest::addColumn<int>("index"); // -2: none
        QTest::addColumn<QString>("key");
        QTest::newRow("all") << u"Hallo"_s << 1.5 << 3 << u"3|1.5|Hallo"_s;
        QTest::newRow("whole offset") << u"x"_s << 2.0 << 0 << u"0|2.0|x"_s;
        QTest::newRow("shortest") << u"x"_s << 0.1 << 1 << u"1|0.1|x"_s;
        QTest::newRow("none") << u"x"_s << std::nan("") << -2 << u"-1|-1.0|x"_s;
    }
    void keys()
    {
        QFETCH(QString, text);
        QFETCH(double, offset);
        QFETCH(int, index);
        QFETCH(QString, key);
        TranscriptFragment f;
        f.text = text;
        // The two sentinels of the table leave the optional fields unset, so the last row tests
        // true absence and not a stored NaN or -2.
        if (!std::isnan(offset))
            f.offsetSeconds = offset;
        if (index != -2)
            f.chunkIndex = index;
        QCOMPARE(fragmentKey(f), key);
    }

    void initTestCase() { QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error())); }

    // The connection is built anew after the reset, with a token requested at that point. Tests
    // later in the class rely on this, because one of them switches the account off.
    void init()
    {
        m_emulator.reset();
        m_emulator.control("POST", u"/recording/reset"_s, QJsonObject {});
        m_emulator.control("POST", u"/recording/sse"_s, QJsonObject { { u"interval"_s, 0.05 } });
        m_connection = PinnedConnection { m_emulator.host(), m_emulator.port(), std::nullopt,
            m_emulator.fingerprint(), m_emulator.tokenFor(u"anna.schmidt"_s) };
    }

    // The audio adds up to 300 + 600 + 600 + 500 + 600 = 2600 ms. The tones begin after 300 ms and
    // after 1500 ms, which is where the expected duration and the offsets 0.3 and 1.5 come from.
    void sentencesFromTheStreamedAudio()
    {
        ScriptedMicCapture capture;
        RecordingClient client(&capture, m_connection);
        run(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        SseTranscriptStream stream(m_connection);
        QList<RecordingStatus> statuses;
        connect(
            &stream, &SseTranscriptStream::status, this, [&](const RecordingStatus& s) { statuses << s; });
        QSignalSpy failures(&stream, &SseTranscriptStream::failure);
        QSignalSpy finished(&stream, &SseTranscriptStream::finished);
        run(stream.start());
        run(stream.start()); // a second start does nothing

        QList<QByteArray> chunks
            = audio(300, false) + audio(600, true) + audio(600, false) + audio(500, true) + audio(600, false);
        for (const auto& c : chunks) {
            capture.push(c);
            // The short wait runs the event loop, so the client can send while chunks are still
            // arriving. The 130 chunks go out much faster than the 2.6 s they represent.
            QTest::qWait(2);
        }
        // Waits for fragments and duration together, since a status with both sentences may arrive
        // before the trailing silence has been counted. The empty check must come first, as last()
        // needs an element.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !statuses.isEmpty() && statuses.last().fragments.size() == 2
                    && statuses.last().duration == std::chrono::milliseconds(2600);
            },
            10000));
        const RecordingStatus last = statuses.last();
        QCOMPARE(last.fragments.at(0).text, u"Satz 1."_s);
        QCOMPARE(last.fragments.at(1).text, u"Satz 2."_s);
        QCOMPARE(last.fragments.at(0).chunkIndex, std::optional<int>(0));
        QVERIFY(qAbs(*last.fragments.at(0).offsetSeconds - 0.3) < 0.05);
        QVERIFY(qAbs(*last.fragments.at(1).offsetSeconds - 1.5) < 0.05);
        // The duration grows with the audio received.
        QVERIFY(statuses.first().duration <= last.duration);

        // Ending the recording ends the event stream from the other side: finished comes exactly
        // once, the stream counts as closed, and no failure is reported.
        run(client.stop());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QVERIFY(stream.isClosed());
        QCOMPARE(failures.size(), 0);
    }

    // The account is switched off after the stream has opened, so the refusal has to arrive
    // through the failure signal and not from start().
    void disabledAccountArrivesAsAnError()
    {
        ScriptedMicCapture capture;
        RecordingClient client(&capture, m_connection);
        run(client.start(std::nullopt, u"de"_s, std::nullopt, std::nullopt));
        SseTranscriptStream stream(m_connection);
        QSignalSpy failures(&stream, &SseTranscriptStream::failure);
        run(stream.start());
        m_emulator.control("PATCH", u"/users/anna.schmidt"_s, QJsonObject { { u"active"_s, false } });
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty(), 5000);
        QCOMPARE(failureType(failures.first().first().value<std::exception_ptr>()),
            std::optional<QString>(u"RecordingAccountDisabledException"_s));
        stream.stop();
        run(client.stop());
    }

    // A stop by the caller is neither an end nor a failure, so both signals stay silent. It also
    // leaves isClosed() false; dispose() is what closes the stream.
    void stopEndsReadingQuietly()
    {
        SseTranscriptStream stream(m_connection);
        QSignalSpy failures(&stream, &SseTranscriptStream::failure);
        QSignalSpy finished(&stream, &SseTranscriptStream::finished);
        run(stream.start());
        stream.stop();
        QTest::qWait(200);
        QCOMPARE(failures.size(), 0);
        QCOMPARE(finished.size(), 0);
        QVERIFY(!stream.isClosed());
        stream.dispose();
        QVERIFY(stream.isClosed());
    }

    // Each block spoils one property of a copy of the connection and expects start() itself to
    // fail: a bad token is a rejection, a foreign fingerprint a pin mismatch, a dead port a
    // network error.
    void startFailures()
    {
        {
            PinnedConnection expired = m_connection;
            expired.token = u"not-a-token"_s;
            SseTranscriptStream stream(expired);
            const auto failure = appFailureOf(stream.start());
            QVERIFY(failure);
            QCOMPARE(failure->type, u"RecordingRejectedException"_s);
            QCOMPARE(failure->message,
                u"Die Appliance hat die Aufnahme abgelehnt: HTTP 401 auf den Transkript-Strom: Der Token ist "
                u"ungueltig "
                u"oder abgelaufen."_s);
        }
        {
            PinnedConnection other = m_connection;
            other.fingerprint = QString(64, u'A');
            SseTranscriptStream stream(other);
            const auto failure = appFailureOf(stream.start());
            QVERIFY(failure);
            QCOMPARE(failure->type, u"RecordingPinMismatchException"_s);
        }
        {
            PinnedConnection closed = m_connection;
            closed.port = 1; // nothing listens there
            SseTranscriptStream stream(closed);
            const auto failure = appFailureOf(stream.start());
            QVERIFY(failure);
            QCOMPARE(failure->type, u"RecordingNetworkException"_s);
        }
    }
};

QTEST_GUILESS_MAIN(TestTranscriptStream)
#include "test_transcript_stream.moc"
