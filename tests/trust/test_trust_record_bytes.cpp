// Stored records must keep their exact bytes: pins, sessions and endpoints already written to the
// credential store are compared and rewritten by later versions. The expected bytes below were
// recorded from the writer the records were first stored with; they stay literal on purpose.
#include "trust/device_session.h"
#include "trust/known_endpoint.h"
#include "trust/pinned_appliance.h"

#include <QTest>

using namespace mebrix::trust;
using namespace Qt::StringLiterals;

namespace {

// Compares the JSON of three record types with literal byte arrays. The data function builds each
// record, writes it with toJson and turns the text into UTF-8, so all the work happens while the
// table is filled and the test itself only compares. The rows collect places where JSON writers
// tend to differ: escapes, control characters, text outside ASCII and absent values.
constexpr qint64 may1st10h = 1714557600; // 2024-05-01T10:00:00Z in seconds
const QString fingerprint = u"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"_s;

// Takes milliseconds, so callers multiply the seconds above by 1000; adding 5 then shows up as
// .005Z.
QDateTime utc(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// The UTF-8 the credential store receives for a record's text.
QByteArray stored(const QString& json)
{
    return json.toUtf8();
}

} // namespace

class TestTrustRecordBytes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordsKeepTheirBytes_data()
    {
        // Both columns are bytes rather than QString, so the comparison covers the encoding as
        // well as the text.
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QByteArray>("expected");

        // An absent server name is written as null; the key is not left out.
        QTest::newRow("pin, plain")
            << stored(PinnedAppliance { u"box-7"_s, fingerprint, u"Box 7"_s, utc(may1st10h * 1000 + 5),
                   {} }.toJson())
            << QByteArray(
                   "{\"v\":1,\"identity\":\"box-7\",\"fp\":\"0123456789ABCDEF0123456789ABCDEF0123456789"
                   "ABCDEF0123456789ABCDEF\",\"name\":\"Box 7\",\"pinnedAt\":\"2024-05-01T10:00:00.005Z\","
                   "\"sni\":null}");
        // A hex escape swallows every hex digit that follows it. Without the break in the literal,
        // the d of Süd would be read as part of the byte before it.
        QTest::newRow("pin, quotes, backslashes, umlaut, server name")
            << stored(PinnedAppliance { u"b\u00fcro"_s, fingerprint, u"Raum \"S\u00fcd\" C:\\x\\"_s,
                   utc(may1st10h * 1000), u"b\u00fcro.local"_s }
                          .toJson())
            << QByteArray("{\"v\":1,\"identity\":\"b\xc3\xbc"
                          "ro\",\"fp\":\"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF\","
                          "\"name\":\"Raum \\\"S\xc3\xbc"
                          "d\\\" C:\\\\x\\\\\",\"pinnedAt\":\"2024-05-01T10:00:00.000Z\",\"sni\":\"b\xc3\xbc"
                          "ro.local\"}");
        QTest::newRow("session, control characters")
            << stored(DeviceSession {
                   u"box"_s, u"t\b\f\n\r\t|\u0001\u001f\0|\u007f"_s, u"anna"_s, utc(may1st10h * 1000 + 999) }
                          .toJson())
            << QByteArray(
                   "{\"v\":1,\"identity\":\"box\",\"token\":\"t\\b\\f\\n\\r\\t|\\u0001\\u001f\\u0000|\x7f\","
                   "\"username\":\"anna\",\"expiresAt\":\"2024-05-01T10:00:00.999Z\"}");
        QTest::newRow("session, no expiry, non-ASCII beyond the BMP")
            << stored(
                   DeviceSession { u"box"_s, u"tok"_s, u"Zo\u00eb \u4f1a\u8b70 \U0001F399"_s, std::nullopt }
                       .toJson())
            << QByteArray("{\"v\":1,\"identity\":\"box\",\"token\":\"tok\",\"username\":\"Zo\xc3\xab "
                          "\xe4\xbc\x9a\xe8\xad\xb0 \xf0\x9f\x8e\x99\",\"expiresAt\":null}");
        // U+2028, U+2029 and the slash stay unescaped, though some JSON writers escape them. The
        // literal is broken before b and c because both are hex digits.
        QTest::newRow("endpoint, line and paragraph separators, slash")
            << stored(KnownEndpoint { u"a\u2028b\u2029c"_s, u"</script>"_s, u"fe80::1%eth0"_s, 8443,
                   {} }.toJson())
            << QByteArray("{\"v\":1,\"identity\":\"a\xe2\x80\xa8"
                          "b\xe2\x80\xa9"
                          "c\",\"name\":\"</script>\",\"host\":\"fe80::1%eth0\",\"port\":8443,\"sni\":null}");
        QTest::newRow("endpoint, server name, highest port")
            << stored(KnownEndpoint { u"box"_s, u"Box"_s, u"192.0.2.7"_s, 65535, u"box.local"_s }.toJson())
            << QByteArray(
                   "{\"v\":1,\"identity\":\"box\",\"name\":\"Box\",\"host\":\"192.0.2.7\",\"port\":65535,"
                   "\"sni\":\"box.local\"}");
        // Half a surrogate pair has no UTF-8 form and ends up as a question mark, so the stored
        // identity differs from the one in memory.
        QTest::newRow("endpoint, lone surrogate")
            << stored(KnownEndpoint { u"x"_s + QChar(0xd800) + u"y"_s, u"n"_s, u"h"_s, 1, {} }.toJson())
            << QByteArray(
                   "{\"v\":1,\"identity\":\"x?y\",\"name\":\"n\",\"host\":\"h\",\"port\":1,\"sni\":null}");
    }
    void recordsKeepTheirBytes()
    {
        QFETCH(QByteArray, actual);
        QFETCH(QByteArray, expected);
        // A mismatch here means that records already stored would no longer equal newly written
        // ones.
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(TestTrustRecordBytes)
#include "test_trust_record_bytes.moc"
