// The recording wire contract as pure functions: messages with their key order, the frame
// conversion, the reading of the acknowledgement, the sample-rate estimate, the meeting body and
// title, the WebSocket accept value, and the server-sent event parser.
#include "recording/open_pinned_web_socket.h"
#include "recording/recording_contract.h"
#include "recording/session_client.h"
#include "recording/sse_parser.h"
#include "transport/request_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>
#include <QtEndian>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace mebrix::recording;

namespace {

// Writes each sample low byte first whatever the byte order of the host, so 16384 (0x4000) becomes
// the bytes 00 40.
QByteArray pcm(std::initializer_list<qint16> samples)
{
    QByteArray out;
    for (qint16 s : samples) {
        char le[2];
        qToLittleEndian<qint16>(s, le);
        out.append(le, 2);
    }
    return out;
}

// Reads a converted frame back as floats, four little-endian bytes each. One to three bytes left
// at the end are dropped without notice, so frameConversion() checks the length of the frame
// separately.
QList<float> floats(const QByteArray& frame)
{
    QList<float> out;
    for (qsizetype i = 0; i + 4 <= frame.size(); i += 4) {
        const quint32 bits = qFromLittleEndian<quint32>(frame.constData() + i);
        float value;
        // Copies the bit pattern; a pointer cast from quint32 to float would break the aliasing
        // rules of C++.
        std::memcpy(&value, &bits, 4);
        out.append(value);
    }
    return out;
}

} // namespace

// Most tests come in pairs: the function ending in _data fills a table, and the test of the same
// name runs once per row, fetching its columns by name. A column name, its type and the matching
// QFETCH have to agree, or the row fails at run time rather than at compile time.
class TestRecordingContract : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void messagesKeepTheirKeyOrder()
    {
        // Compared as bytes because the order of the keys counts here. QJsonObject sorts its keys,
        // so a message built through it would start with "language" instead of "type".
        QCOMPARE(encodeInitMessage(u"de"_s, u"m-1"_s),
            QByteArray(R"({"type":"init","session_id":"m-1","language":"de","sample_rate":16000,)"
                       R"("stream_type":"browser_mic"})"));
        QCOMPARE(encodeStopMessage(), QByteArray(R"({"type":"stop"})"));
    }

    void frameConversion_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<float>>("expected");
        QTest::newRow("empty") << QByteArray() << QList<float>();
        // Three bytes go in: 00 40 gives 16384 / 32768 = 0.5, and the single 0x7f has no partner
        // and is left out.
        QTest::newRow("odd byte dropped")
            << (pcm({ 16384 }) + QByteArray(1, '\x7f')) << QList<float> { 0.5f };
        // The divisor is 32768, so the lowest sample reaches exactly -1.0 while the highest stays
        // just under 1.0 (32767 / 32768). These quotients are exact in a float, so the expected
        // values need no tolerance.
        QTest::newRow("extremes") << pcm({ -32768, 32767, 0, 1,
            -1 }) << QList<float> { -1.0f, 0.999969482421875f, 0.0f, 1.0f / 32768.0f, -1.0f / 32768.0f };
    }
    void frameConversion()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<float>, expected);
        const QByteArray frame = pcm16ToFloat32(input);
        // Two bytes in make four bytes out. The integer division comes first, so an odd length of
        // 3 gives 1 * 4 = 4 and not 6.
        QCOMPARE(frame.size(), (input.size() / 2) * 4);
        QCOMPARE(floats(frame), expected);
    }

    // The length is given because the literal begins with a zero byte; without it QByteArray would
    // stop there and be empty.
    void threeBytesMakeOneSample() { QCOMPARE(pcm16ToFloat32(QByteArray("\x00\x40\x01", 3)).size(), 4); }

    // For accepted rows the message, code and alreadyRecording columns are placeholders, since the
    // test returns before it reads them.
    void acknowledgement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("alreadyRecording");
        QTest::newRow("accepted") << uR"({"status":"recording"})"_s << true << QString() << QString()
                                  << false;
        QTest::newRow("accepted, empty message")
            << uR"({"status":"recording","message":""})"_s << true << QString() << QString() << false;
        // A message that is not empty outweighs the status, even when the status says "recording".
        QTest::newRow("message refuses whatever the status")
            << uR"({"status":"recording","message":"Nope"})"_s << false << u"Nope"_s << QString() << false;
        QTest::newRow("error already recording")
            << uR"({"error":"already recording"})"_s << false << u"already recording"_s << QString() << true;
        QTest::newRow("German message") << uR"({"message":"Es läuft bereits eine Aufnahme."})"_s << false
                                        << u"Es läuft bereits eine Aufnahme."_s << QString() << true;
        // The text "busy" matches none of the wordings for a running recording, so here the code
        // alone has to set alreadyRecording().
        QTest::newRow("code already_recording") << uR"({"error":"busy","code":"already_recording"})"_s
                                                << false << u"busy"_s << u"already_recording"_s << true;
        QTest::newRow("message before error")
            << uR"({"error":"second","message":"first"})"_s << false << u"first"_s << QString() << false;
        QTest::newRow("empty code is none")
            << uR"({"error":"x","code":""})"_s << false << u"x"_s << QString() << false;
        // The reply is quoted in the message, so whoever reads the error sees what the appliance
        // sent instead of JSON.
        QTest::newRow("not JSON") << u"hello"_s << false
                                  << u"Unlesbare Antwort auf die Anmeldung des Streams: hello"_s << QString()
                                  << false;
        QTest::newRow("not an object")
            << u"[1]"_s << false << u"Unerwartete Antwort auf die Anmeldung des Streams: [1]"_s << QString()
            << false;
        // The reply is an object without message or error, so its whole text is quoted, and its
        // code is still carried over.
        QTest::newRow("other status")
            << uR"({"status":"idle","code":"c"})"_s << false
            << uR"(Der Server hat den Stream nicht bestaetigt: {"status":"idle","code":"c"})"_s << u"c"_s
            << false;
        // A message that is not a string counts as absent, which leaves the decision to the
        // status.
        QTest::newRow("message not a text")
            << uR"({"status":"recording","message":5})"_s << true << QString() << QString() << false;
    }
    void acknowledgement()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(bool, alreadyRecording);
        const auto rejection = initRejection(text);
        QCOMPARE(!rejection.has_value(), accepted);
        if (!rejection)
            return;
        QCOMPARE(rejection->message, message);
        // An absent code is compared as an empty string, because a table column cannot say "none"
        // in any other way.
        QCOMPARE(rejection->code.value_or(QString()), code);
        QCOMPARE(rejection->alreadyRecording(), alreadyRecording);
    }

    // Covers the wordings that mean a recording is already running, in English and German and in
    // either case. The acknowledgement test relies on the same recognition when a reply has no
    // code.
    void alreadyRecordingPatterns_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("matches");
        QTest::newRow("plain") << u"already recording"_s << true;
        QTest::newRow("underscore") << u"ALREADY_RECORDING"_s << true;
        // Between the two English words a mixture of blanks and a dash is accepted, as is nothing
        // at all in the row "joined".
        QTest::newRow("dash and blanks") << u"Device already - recording"_s << true;
        QTest::newRow("joined") << u"alreadyrecording"_s << true;
        QTest::newRow("ae") << u"Es laeuft schon eine Aufnahme"_s << true;
        QTest::newRow("umlaut upper case") << u"ES LÄUFT BEREITS EINE AUFNAHME"_s << true;
        // Any run of white space separates the German words: here a line break, two blanks and a
        // tab.
        QTest::newRow("line break") << u"läuft\nbereits  eine\tAufnahme"_s << true;
        // Both words occur, but in the wrong order, so containing them is not enough.
        QTest::newRow("other") << u"recording already started"_s << false;
        // Unlike the English form, the German one needs white space between its words.
        QTest::newRow("no blank") << u"läuftbereits eine Aufnahme"_s << false;
    }
    void alreadyRecordingPatterns()
    {
        QFETCH(QString, message);
        QFETCH(bool, matches);
        QCOMPARE(looksLikeAlreadyRecording(message), matches);
    }

    void sampleRate_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<int>("rate"); // -1: none
        // 16000 bytes are 8000 samples of two bytes; in half a second that makes 16000 per second.
        // 500 ms is the shortest time that gives an estimate, and the next row falls one
        // millisecond short of it.
        QTest::newRow("500 ms") << qint64(16000) << qint64(500) << 16000;
        QTest::newRow("499 ms") << qint64(16000) << qint64(499) << -1;
        QTest::newRow("no bytes") << qint64(0) << qint64(5000) << -1;
        // 32001 bytes in one second are 16000.5 samples, rounded up to 16001. The odd byte is
        // therefore not cut off before the division.
        QTest::newRow("rounded") << qint64(32001) << qint64(1000) << 16001;
    }
    void sampleRate()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, elapsed);
        QFETCH(int, rate);
        QCOMPARE(estimateSampleRate(bytes, elapsed).value_or(-1), rate);
    }

    void sampleRateSuspicion()
    {
        // The deviation is measured against 16000 and must exceed 10 percent in either direction:
        // 17700 is 10.6 percent off, 17500 is 9.4 percent, 14000 is 12.5 percent. The limit itself
        // still passes.
        QVERIFY(sampleRateLooksWrong(17700));
        QVERIFY(!sampleRateLooksWrong(17500));
        QVERIFY(!sampleRateLooksWrong(16000));
        QVERIFY(sampleRateLooksWrong(14000));
        QVERIFY(!sampleRateLooksWrong(17600)); // exactly 10 %
    }

    // The marker counts only as the "error" value at the top of a JSON object. Bare text, a JSON
    // string or a nested object with the same words must not be taken for a disabled account.
    void accountDisabledPayload_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("disabled");
        QTest::newRow("yes") << uR"({"error":"account_disabled","detail":"x"})"_s << true;
        QTest::newRow("other error") << uR"({"error":"other"})"_s << false;
        QTest::newRow("not JSON") << u"account_disabled"_s << false;
        QTest::newRow("string") << uR"("account_disabled")"_s << false;
        QTest::newRow("nested") << uR"({"detail":{"error":"account_disabled"}})"_s << false;
    }
    void accountDisabledPayload()
    {
        QFETCH(QString, text);
        QFETCH(bool, disabled);
        QCOMPARE(accountDisabledInPayload(text), disabled);
    }

    void deviceResolution()
    {
        const QStringList available { u"a"_s, u"b"_s };
        QCOMPARE(resolveDeviceId(u"b"_s, available), std::optional<QString>(u"b"_s));
        // A remembered device that is no longer available resolves to none instead of to another
        // device from the list. An empty id and a missing id end the same way.
        QCOMPARE(resolveDeviceId(u"gone"_s, available), std::nullopt);
        QCOMPARE(resolveDeviceId(QString(), available), std::nullopt);
        QCOMPARE(resolveDeviceId(std::nullopt, available), std::nullopt);
    }

    void webSocketAddress()
    {
        // The server name takes the place of the IP address as host when there is one; the next
        // case has none and keeps the address. The scheme is https because the upgrade starts as
        // an HTTPS request.
        QUrl uri = recordingWebSocketUri(u"192.0.2.7"_s, 8443, u"box.local"_s, u"t0k"_s);
        QCOMPARE(uri.toString(QUrl::FullyEncoded), u"https://box.local:8443/api/v1/recording/ws?token=t0k"_s);
        // The token holds characters with a meaning of their own in a query. Unescaped, the &
        // would start a second item and cut the token short, which the item count below would
        // show.
        uri = recordingWebSocketUri(u"192.0.2.7"_s, 9000, std::nullopt, u"a+b&c=d/é"_s);
        QCOMPARE(uri.host(), u"192.0.2.7"_s);
        QCOMPARE(QUrlQuery(uri).queryItemValue(u"token"_s, QUrl::FullyDecoded), u"a+b&c=d/é"_s);
        QCOMPARE(QUrlQuery(uri).queryItems().size(), 1);
        // The address must never reach a log with its token.
        const QString target = uri.path() + u'?' + uri.query(QUrl::FullyEncoded);
        // The name of the parameter stays visible in the log path, while the equals sign and the
        // value are gone.
        QCOMPARE(mebrix::transport::sanitizeLogPath(target), u"/api/v1/recording/ws?token"_s);
    }

    void webSocketAcceptValue()
    {
        // The example of RFC 6455, section 1.3.
        QCOMPARE(webSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    }

    void meetingBody()
    {
        // Compared as bytes, so the order of the keys is fixed as well.
        QCOMPARE(buildSessionCreateBody(u"T"_s, u"p-1"_s, true),
            QByteArray(R"({"title":"T","project_id":"p-1","system_audio":true})"));
        // Without a project the key is left out altogether; it is not sent as null.
        QCOMPARE(buildSessionCreateBody(u"T"_s, std::nullopt, false),
            QByteArray(R"({"title":"T","system_audio":false})"));
    }

    void defaultTitle()
    {
        // The 59 seconds are cut off, not rounded to 09:08, and day, month, hour and minute are
        // padded to two digits.
        const QDateTime at(QDate(2025, 3, 5), QTime(9, 7, 59), Qt::LocalTime);
        QCOMPARE(defaultSessionTitle(at), u"Aufnahme 05.03.2025 09:07"_s);
        // The year is written without padding, so 987 keeps its three digits.
        const QDateTime late(QDate(987, 12, 31), QTime(23, 59), Qt::LocalTime);
        QCOMPARE(defaultSessionTitle(late), u"Aufnahme 31.12.987 23:59"_s);
    }

    // An id is trimmed before use and has to be a string with something left in it. Blank text, a
    // number or a list in place of the object gives none.
    void meetingId_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id"); // empty: none
        QTest::newRow("plain") << uR"({"id":"abc"})"_s << u"abc"_s;
        QTest::newRow("trimmed") << uR"({"id":"  abc \n"})"_s << u"abc"_s;
        QTest::newRow("blank") << uR"({"id":"   "})"_s << QString();
        QTest::newRow("number") << uR"({"id":5})"_s << QString();
        QTest::newRow("array") << uR"([{"id":"a"}])"_s << QString();
    }
    void meetingId()
    {
        QFETCH(QString, json);
        QFETCH(QString, id);
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
        // The document is wrapped as whichever kind it is, so that the array reaches
        // sessionIdFrom() as an array and not as an empty object.
        const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        QCOMPARE(sessionIdFrom(value).value_or(QString()), id);
    }

    void sse_data()
    {
        QTest::addColumn<QStringList>("chunks");
        // Holds one list for each chunk, naming the events that must come out of exactly that
        // add() call; both columns therefore need the same length.
        QTest::addColumn<QList<QStringList>>("events"); // per chunk
        QTest::newRow("one event") << QStringList { u"data: {\"a\":1}\n\n"_s }
                                   << QList<QStringList> { { u"{\"a\":1}"_s } };
        // Neither a field name nor the closing blank line has to arrive in one piece. The event
        // comes out with the chunk that brings the blank line.
        QTest::newRow("split inside data:")
            << QStringList { u"da"_s, u"ta: x\n"_s, u"\n"_s } << QList<QStringList> { {}, {}, { u"x"_s } };
        QTest::newRow("CRLF") << QStringList { u"data: x\r\n\r\ndata: y\r\n\r\n"_s }
                              << QList<QStringList> { { u"x"_s, u"y"_s } };
        // Several data lines of one event are joined with a line feed, and the tab and blank after
        // the second colon are removed.
        QTest::newRow("two data lines") << QStringList { u"data: {\"a\":\ndata:\t 1}\n\n"_s }
                                        << QList<QStringList> { { u"{\"a\":\n1}"_s } };
        QTest::newRow("comment and retry")
            << QStringList { u": ping\nretry: 10\nevent: status\nid: 4\ndata: z\n\n"_s }
            << QList<QStringList> { { u"z"_s } };
        // A blank line without a data line before it yields no event, whereas the row "empty data
        // value" has such a line and yields an empty one.
        QTest::newRow("empty line alone") << QStringList { u"\n\n: c\n\n"_s } << QList<QStringList> { {} };
        // The third chunk first ends the line "data: b", then the event, giving "a" and "b"
        // together. "data: c" has no line end yet and stays in the parser.
        QTest::newRow("unterminated waits") << QStringList { u"data: a\n"_s, u"data: b"_s, u"\n\ndata: c"_s }
                                            << QList<QStringList> { {}, {}, { u"a\nb"_s } };
        QTest::newRow("empty data value")
            << QStringList { u"data:\n\n"_s } << QList<QStringList> { { QString() } };
        QTest::newRow("bare CR") << QStringList { u"data: x\r\rdata: y\rdata: z\r\r"_s }
                                 << QList<QStringList> { { u"x"_s, u"y\nz"_s } };
        // Trace: CRLF ends a, LF ends b, the lone CR is the blank line that delivers both. The
        // comment c ends with CR, CRLF ends d, and the last LF delivers it.
        QTest::newRow("CR, LF and CRLF mixed")
            << QStringList { u"data: a\r\ndata: b\n\r: c\rdata: d\r\n\n"_s }
            << QList<QStringList> { { u"a\nb"_s, u"d"_s } };
        // A line feed that opens a chunk belongs to the CR that closed the previous one. Counted
        // as a line of its own, it would deliver "a" too early in the second chunk.
        QTest::newRow("CRLF split after CR")
            << QStringList { u"data: a\r"_s, u"\ndata: b\r"_s, u"\n\r"_s, u"\n"_s }
            << QList<QStringList> { {}, {}, { u"a\nb"_s }, {} };
        // The 6 characters taken off are those of "data: ", so the whole line is exactly kMaxLine
        // long and must still pass.
        const QString longest(SseParser::kMaxLine - 6, u'x');
        QTest::newRow("line at the cap")
            << QStringList { u"data: "_s + longest + u"\n\n"_s } << QList<QStringList> { { longest } };
        const QString tooLong(SseParser::kMaxLine, u'x');
        // The line grows past the cap over several chunks. The whole event is lost with it,
        // including the good lines a and b, and parsing resumes with c after the blank line.
        QTest::newRow("over-long data line drops its event")
            << QStringList { u"data: a\ndata: "_s, tooLong, tooLong + u"\ndata: b\n\ndata: c\n\n"_s }
            << QList<QStringList> { {}, {}, { u"c"_s } };
        // An over-long comment carries no data, so the lines around it still form one event.
        QTest::newRow("over-long comment is skipped")
            << QStringList { u"data: a\n:"_s + tooLong + u"\r\ndata: b\n\n"_s }
            << QList<QStringList> { { u"a\nb"_s } };
        QStringList manyLines;
        // Each line stays within its own cap; the sum of their data passes kMaxEvent, because the
        // loop adds one more line as long as the sum has not exceeded it.
        for (qsizetype sent = 0; sent <= SseParser::kMaxEvent; sent += longest.size())
            manyLines += u"data: "_s + longest + u"\n"_s;
        manyLines += u"\ndata: after\n\n"_s;
        // Starts with an empty list for every chunk; just the last one, which ends the dropped
        // event and brings the next, yields anything.
        QList<QStringList> onlyAfter(manyLines.size());
        onlyAfter.back() = { u"after"_s };
        QTest::newRow("over-long event is dropped") << manyLines << onlyAfter;
    }
    void sse()
    {
        QFETCH(QStringList, chunks);
        QFETCH(QList<QStringList>, events);
        // One parser serves all chunks of a row, since half lines and open events live in it
        // between calls.
        SseParser parser;
        for (int i = 0; i < chunks.size(); ++i)
            QCOMPARE(parser.add(chunks[i]), events[i]);
    }
};

// A QCoreApplication is enough for these functions, so the test runs without a display.
QTEST_GUILESS_MAIN(TestRecordingContract)
#include "test_recording_contract.moc"
