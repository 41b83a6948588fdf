// Reading HTTP/1.1 answers as they arrive: every answer below is fed whole and one byte at a time,
// and both must read the same. Also the request head we write.
#include "transport/http_request_head.h"
#include "transport/http_response_parser.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::transport;

// Feeds raw response bytes to HttpResponseParser and compares the status, body and end state it
// reports, then checks the bytes HttpRequestHead writes. The table-driven answers run through
// readAnswer, which drains the parser as it goes and condenses its final state into a Read. The
// remaining parser tests drive it directly, because they depend on where feeds are split, on which
// buffers are still referenced, or on when feed() starts to refuse input.
class TestHttpParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_data();
    void answers();
    void upgradeKeepsTheBytesAfterTheHead();
    void bodyPiecesAreRecycledOnlyWhenLetGo();
    void headerOverflowFails();
    void requestHeadCannotBeSplit();
    void hostHeader_data();
    void hostHeader();
};

namespace {

// State of the parser after the last byte. A status of 0 means the head never became complete.
struct Read {
    bool failed = false;
    bool complete = false;
    bool truncated = false;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// takeBody() removes what it returns, so the pieces can simply be appended; bytes handed out twice
// would show up as a doubled body.
Read readAnswer(const QByteArray& bytes, bool byteByByte, bool closeAfter)
{
    HttpResponseParser parser;
    Read out;
    if (byteByByte) {
        for (char c : bytes) {
            parser.feed(&c, 1);
            out.body += parser.takeBody();
        }
    } else {
        parser.feed(bytes);
        out.body += parser.takeBody();
    }
    // finish() reports the end of the connection. It completes a body that has no declared length,
    // and turns one that falls short of its length into a truncated answer.
    if (closeAfter)
        parser.finish();
    out.body += parser.takeBody();
    out.failed = parser.failed();
    out.complete = parser.messageComplete();
    out.truncated = parser.truncated();
    // Guarded because a status line may have been read while the head is still open: the row "cut
    // in the head" contains 200 but expects 0.
    out.status = parser.headComplete() ? parser.head().status : 0;
    // Asked for in capitals while the answers spell it Content-Type, so this also checks that
    // header names match regardless of case.
    out.contentType = parser.head().header("CONTENT-TYPE").value_or(QByteArray());
    return out;
}

} // namespace

void TestHttpParser::answers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome"); // complete, truncated, failed, open

    QTest::newRow("content length") << QByteArray(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}")
                                    << false << 200 << QByteArray("{\"a\":1}") << u"complete"_s;
    // Chunks of 3 and 2 bytes give "abc" and "de". The extension ";x=y" after the size is skipped,
    // and the chunk of size 0 ends the body without a close.
    QTest::newRow("chunked") << QByteArray(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n")
                             << false << 200 << QByteArray("abcde") << u"complete"_s;
    // With neither a length nor chunks, only the close marks the end of the body, hence closeAfter
    // is true.
    QTest::newRow("until close") << QByteArray("HTTP/1.1 200 OK\r\n\r\nstream") << true << 200
                                 << QByteArray("stream") << u"complete"_s;
    // The interim 100 answer is dropped and the parser starts over, so the status reported is that
    // of the 404 behind it.
    QTest::newRow("continue first") << QByteArray(
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}")
                                    << false << 404 << QByteArray("{}") << u"complete"_s;
    // A 204 has no body by definition, so it is complete at the blank line although no length is
    // given and nothing closes.
    QTest::newRow("no body status") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << 204
                                    << QByteArray() << u"complete"_s;
    // 5 of 10 promised bytes, then a close. The row "still arriving" has the same bytes without
    // the close and must stay open.
    QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345") << true
                               << 200 << QByteArray("12345") << u"truncated"_s;
    QTest::newRow("cut in the head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << true << 0
                                     << QByteArray() << u"truncated"_s;
    QTest::newRow("still arriving") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345")
                                    << false << 200 << QByteArray("12345") << u"open"_s;
    QTest::newRow("not HTTP") << QByteArray("\x15\x03\x03\x00\x02\x02\x50") << false << 0 << QByteArray()
                              << u"failed"_s;
    // The head was fine, so the status stays 200 even though the body fails at "zz", which is no
    // hexadecimal size.
    QTest::newRow("bad chunk size") << QByteArray(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                    << false << 200 << QByteArray() << u"failed"_s;
    // Content-Length 2 ends the answer after "ok". The second status line must neither replace the
    // 200 nor reach the body.
    QTest::newRow("bytes after the answer are ignored")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 500 X\r\n\r\n") << false << 200
        << QByteArray("ok") << u"complete"_s;
}

void TestHttpParser::answers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closeAfter);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    for (bool byteByByte : { false, true }) {
        const Read read = readAnswer(bytes, byteByByte, closeAfter);
        // The order decides when several flags are set: failed outranks truncated, which outranks
        // complete. With none set the parser is still waiting for bytes.
        const QString got = read.failed ? u"failed"_s
            : read.truncated            ? u"truncated"_s
            : read.complete             ? u"complete"_s
                                        : u"open"_s;
        QCOMPARE(got, outcome);
        QCOMPARE(read.status, status);
        if (outcome != u"failed"_s)
            QCOMPARE(read.body, body);
    }
    const Read whole = readAnswer(bytes, false, closeAfter);
    if (bytes.contains("Content-Type"))
        QCOMPARE(whole.contentType, QByteArray("application/json"));
}

void TestHttpParser::upgradeKeepsTheBytesAfterTheHead()
{
    const QByteArray head
        = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Accept: abc=\r\n\r\n";
    const QByteArray frame("\x81\x02hi", 4);
    // The cuts fall inside the status line, exactly between head and frame, and in the middle of
    // the 4-byte frame. In the last case the leftover has to be joined from two feeds.
    for (qsizetype split : { qsizetype(10), head.size(), head.size() + 2 }) {
        HttpResponseParser parser;
        const QByteArray all = head + frame;
        parser.feed(all.left(split));
        parser.feed(all.mid(split));
        QVERIFY(parser.upgraded());
        QCOMPARE(parser.head().status, 101);
        QCOMPARE(parser.head().header("sec-websocket-accept").value_or(QByteArray()), QByteArray("abc="));
        QCOMPARE(parser.takeLeftover(), frame);
        QCOMPARE(parser.bufferedBody(), 0);
    }
}

void TestHttpParser::bodyPiecesAreRecycledOnlyWhenLetGo()
{
    // A download hands out pieces of at most one block; a piece the reader still holds never
    // changes, one it let go of is filled again (same memory, no fresh pages).
    HttpResponseParser parser;
    const qsizetype piece = HttpResponseParser::kBodyPiece;
    // The three feeds below add up to this length: (piece + 10) + piece + (2 * piece - 10) = 4 *
    // piece. That is why the message is complete at the end.
    parser.feed("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(4 * piece) + "\r\n\r\n");
    parser.feed(QByteArray(piece + 10, 'a'));
    QCOMPARE(parser.bufferedBody(), piece + 10);

    const QByteArray held = parser.takeBodyPiece();
    QCOMPARE(held, QByteArray(piece, 'a'));
    // A block that is only partly filled can be taken too; it holds the 10 bytes beyond the first
    // block.
    QByteArray dropped = parser.takeBodyPiece();
    QCOMPARE(dropped, QByteArray(10, 'a'));
    // constData() does not detach, so this is the address of the shared block itself. It is only
    // compared later, never read through.
    const char* droppedMemory = dropped.constData();
    // Gives up the test's reference to the block. While it was held, the parser could not refill
    // the memory without changing bytes the reader sees.
    dropped = QByteArray();

    parser.feed(QByteArray(piece, 'b'));
    parser.feed(QByteArray(2 * piece - 10, 'c'));
    const QByteArray next = parser.takeBodyPiece();
    QCOMPARE(next, QByteArray(piece, 'b'));
    QCOMPARE(next.constData(), droppedMemory);
    QCOMPARE(held, QByteArray(piece, 'a')); // untouched while held
    QVERIFY(held.constData() != next.constData());
    // takeBody() joins what is left across block borders, here almost two blocks.
    QCOMPARE(parser.takeBody(), QByteArray(2 * piece - 10, 'c'));
    QVERIFY(parser.messageComplete());
}

void TestHttpParser::headerOverflowFails()
{
    HttpResponseParser parser;
    parser.feed("HTTP/1.1 200 OK\r\nX-Filler: ");
    // Four of these make 256 KiB of one header line that never ends, so the parser's limit has to
    // take effect below that. The loop stops at the first refused feed.
    const QByteArray filler(64 * 1024, 'x');
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i)
        ok = parser.feed(filler);
    QVERIFY(!ok);
    QVERIFY(parser.failed());
    QVERIFY2(parser.error().contains(u"HEADER_OVERFLOW"_s), qPrintable(parser.error()));
    QVERIFY(!parser.headComplete());
}

void TestHttpParser::requestHeadCannotBeSplit()
{
    // Line breaks in the method are removed, giving "GETX". In the target they are percent-encoded
    // along with the space, the "#" and the UTF-8 bytes of "ä", while "?" and ":" stay as they
    // are.
    HttpRequestHead head("GET\r\nX", u"/api/v1/sessions/a b\r\nInjected: 1?x=ä#frag"_s);
    // Header values lose their line breaks as well, so "X-Evil: 1" stays part of the Authorization
    // value instead of becoming a header of its own.
    head.setHeader("Authorization", u"Bearer abc\r\nX-Evil: 1"_s);
    // The later call with "accept" changes only the value; the spelling and position of this first
    // call remain.
    head.setHeader("Accept", QByteArrayView("application/json"));
    head.setHeader("accept", QByteArrayView("text/plain")); // replaces, never duplicates
    const QByteArray bytes = head.serialize();
    QCOMPARE(bytes,
        QByteArray("GETX /api/v1/sessions/a%20b%0D%0AInjected:%201?x=%C3%A4%23frag HTTP/1.1\r\n"
                   "Authorization: Bearer abcX-Evil: 1\r\nAccept: text/plain\r\n\r\n"));
    // One line end each for the request line and the two headers, plus the blank line. Any more
    // would mean that input had opened a new line.
    QCOMPARE(bytes.count("\r\n"), 4);
}

void TestHttpParser::hostHeader_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("name with port") << u"mebrix-demo"_s << 8443 << QByteArray("mebrix-demo:8443");
    // 443 is the default port for HTTPS and is left out.
    QTest::newRow("default port") << u"box.local"_s << 443 << QByteArray("box.local");
    QTest::newRow("IPv4") << u"10.0.0.5"_s << 8443 << QByteArray("10.0.0.5:8443");
    // Without brackets the colon before the port could not be told from those in the address.
    QTest::newRow("IPv6") << u"fe80::1"_s << 8443 << QByteArray("[fe80::1]:8443");
}

void TestHttpParser::hostHeader()
{
    QFETCH(QString, name);
    QFETCH(int, port);
    QFETCH(QByteArray, header);
    QCOMPARE(HttpRequestHead::hostHeader(name, port), header);
}

QTEST_GUILESS_MAIN(TestHttpParser)
#include "test_http_parser.moc"
