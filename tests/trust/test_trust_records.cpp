/*
 * Tests the stored records and their helpers as plain values, without a credential store. Records
 * are checked in both directions: exact JSON on writing, a round trip through tryDecode, and
 * tables of input that is tolerated or refused. Refused input gives an empty optional, so the
 * decoding tests stop there before they look at any field. A function ending in _data fills the
 * table for the test of the same name, which Qt Test then runs once per row. The remaining tests
 * pin down timestamps, storage keys, identities and the German error texts.
 */
#include "trust/device_session.h"
#include "trust/known_endpoint.h"
#include "trust/pinned_appliance.h"
#include "trust/storage_keys.h"
#include "trust/timestamp.h"
#include "trust/trust_identity.h"
#include "trust/trust_store_corrupted_exception.h"
#include "trust/trust_store_unavailable_exception.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

using namespace mebrix::trust;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 may1st10h = 1714557600; // 2024-05-01T10:00:00Z in seconds
// Upper case matters: decoded pins are compared with this form, even when the JSON held lower-case
// digits.
const QString fingerprint = u"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"_s;

// Works in milliseconds, while the timestamp tables below count microseconds. The constant is
// therefore multiplied by 1000 for this function and by 1000000 there.
QDateTime utc(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

} // namespace

class TestTrustRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatsTimestamps_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("epoch") << qint64(0) << u"1970-01-01T00:00:00.000Z"_s;
        // Whole milliseconds are written with three digits, anything finer with six: 123000
        // microseconds give .123, while 123456 give .123456.
        QTest::newRow("milliseconds") << may1st10h * 1000000 + 123000 << u"2024-05-01T10:00:00.123Z"_s;
        QTest::newRow("microseconds") << may1st10h * 1000000 + 123456 << u"2024-05-01T10:00:00.123456Z"_s;
        // The fraction is padded on the left; without the zeros one microsecond would read as a
        // tenth of a second.
        QTest::newRow("one microsecond") << may1st10h * 1000000 + 1 << u"2024-05-01T10:00:00.000001Z"_s;
        // Before the epoch the division has to round down: -1 is second -1 plus 999999
        // microseconds. Rounding towards zero would give second 0 and a negative fraction.
        QTest::newRow("before the epoch") << qint64(-1) << u"1969-12-31T23:59:59.999999Z"_s;
    }
    void formatsTimestamps()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        QCOMPARE(formatTimestampMicros(micros), text);
        // The written text must also read back to the same number, so formatter and parser can
        // only be changed together.
        QCOMPARE(parseTimestampMicros(text), std::optional(micros));
    }

    void formatsDateTimesInUtc()
    {
        // Berlin is two hours ahead of UTC on this date, so 12:00 becomes 10:00. The 5
        // milliseconds must be padded to .005.
        const QDateTime berlin(QDate(2024, 5, 1), QTime(12, 0, 0, 5), QTimeZone("Europe/Berlin"));
        QCOMPARE(formatTimestamp(berlin), u"2024-05-01T10:00:00.005Z"_s);
    }

    void parsesTimestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("micros");
        const qint64 at10 = may1st10h * 1000000;
        // The empty optional marks text that must be refused.
        const std::optional<qint64> none;
        QTest::newRow("Z, no fraction") << u"2024-05-01T10:00:00Z"_s << std::optional(at10);
        QTest::newRow("lower-case z") << u"2024-05-01t10:00:00z"_s << std::optional(at10);
        // The seventh digit is dropped, not rounded: .1234567 gives 123456, where rounding would
        // give 123457.
        QTest::newRow("seven digits are cut")
            << u"2024-05-01T10:00:00.1234567Z"_s << std::optional(at10 + 123456);
        // The digits are a decimal fraction, not a count: .5 is 500000 microseconds, and ,25 is
        // 250000.
        QTest::newRow("one digit") << u"2024-05-01T10:00:00.5Z"_s << std::optional(at10 + 500000);
        QTest::newRow("comma fraction") << u"2024-05-01T10:00:00,25Z"_s << std::optional(at10 + 250000);
        // The offset is subtracted to get UTC: 12:00 minus 2 hours is 10:00.
        QTest::newRow("positive offset") << u"2024-05-01T12:00:00+02:00"_s << std::optional(at10);
        // The sign covers the minutes as well: 08:30 plus 1 hour 30 is 10:00. Applying it to the
        // hours alone would give 09:00.
        QTest::newRow("negative offset") << u"2024-05-01T08:30:00.000-01:30"_s << std::optional(at10);
        QTest::newRow("offset without colon") << u"2024-05-01T12:00:00+0200"_s << std::optional(at10);
        QTest::newRow("space separator") << u"2024-05-01 10:00:00Z"_s << std::optional(at10);
        QTest::newRow("basic notation") << u"20240501T100000Z"_s << std::optional(at10);
        QTest::newRow("minutes only") << u"2024-05-01T10:00Z"_s << std::optional(at10);
        QTest::newRow("empty") << QString() << none;
        QTest::newRow("words") << u"gestern"_s << none;
        QTest::newRow("month 13") << u"2024-13-01T10:00:00Z"_s << none;
        // A day the month does not have is refused rather than carried over into March.
        QTest::newRow("30 February") << u"2024-02-30T10:00:00Z"_s << none;
        // 24:00 is not taken as midnight of the next day.
        QTest::newRow("hour 24") << u"2024-05-01T24:00:00Z"_s << none;
        QTest::newRow("minute 60") << u"2024-05-01T10:60:00Z"_s << none;
        QTest::newRow("offset hour 24") << u"2024-05-01T10:00:00+24:00"_s << none;
        // A separator must be followed by at least one digit, although the fraction as a whole may
        // be missing.
        QTest::newRow("dot without digits") << u"2024-05-01T10:00:00.Z"_s << none;
        QTest::newRow("trailing text") << u"2024-05-01T10:00:00Zjunk"_s << none;
        // In a regular expression a closing $ also matches before a final line feed, so a pattern
        // ending that way would let this text through.
        QTest::newRow("trailing line feed") << u"2024-05-01T10:00:00Z\n"_s << none;
        QTest::newRow("leading blank") << u" 2024-05-01T10:00:00Z"_s << none;
        QTest::newRow("T without time") << u"2024-05-01T"_s << none;
        // These are Arabic-Indic digits. QChar::isDigit accepts them, but the parser must take
        // ASCII digits only.
        QTest::newRow("non-ASCII digits") << u"\u0662\u0660\u0662\u0664-05-01T10:00:00Z"_s << none;
    }
    void parsesTimestamps()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, micros);
        QCOMPARE(parseTimestampMicros(text), micros);
    }

    void readsTimestampsWithoutZoneAsLocalTime()
    {
        // The expected value goes through the local zone too, so the test holds whatever zone the
        // machine is set to.
        const QDateTime local(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime);
        QCOMPARE(parseTimestamp(u"2024-05-01T10:00:00"_s), std::optional(local.toUTC()));
        // A date without a time means the start of that day in local time, not in UTC.
        const QDateTime midnight(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime);
        QCOMPARE(parseTimestamp(u"2024-05-01"_s), std::optional(midnight.toUTC()));
    }

    void parsedDateTimesAreUtcAndCutToMilliseconds()
    {
        // The offset brings 12:00 to 10:00 UTC, and .123999 is cut to 123 milliseconds; rounding
        // would give 124.
        const std::optional<QDateTime> parsed = parseTimestamp(u"2024-05-01T12:00:00.123999+02:00"_s);
        QVERIFY(parsed);
        // QDateTime compares instants and ignores the zone, so the UTC form needs a check of its
        // own.
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
        QCOMPARE(parsed->toMSecsSinceEpoch(), may1st10h * 1000 + 123);
    }

    void writesPinsInFixedKeyOrder()
    {
        // The name carries a quote, a backslash and a line feed, each of which needs an escape in
        // the JSON.
        PinnedAppliance pin { u"box-7"_s, fingerprint, u"Raum \"Süd\"\\1\n"_s, utc(may1st10h * 1000 + 123),
            {} };
        QCOMPARE(pin.toJson(),
            u"{\"v\":1,\"identity\":\"box-7\",\"fp\":\""_s + fingerprint
                + u"\",\"name\":\"Raum \\\"Süd\\\"\\\\1\\n\",\"pinnedAt\":\"2024-05-01T10:00:00.123Z\",\"sni\":null}"_s);
        // Setting the server name changes the null into a string; the key stays the last one.
        pin.sni = u"box-7.local"_s;
        QVERIFY(pin.toJson().endsWith(uR"("sni":"box-7.local"})"_s));
    }

    void writesSessionsAndEndpointsInFixedKeyOrder()
    {
        DeviceSession session { u"box"_s, u"tok"_s, u"anna"_s, utc(0) };
        QCOMPARE(session.toJson(),
            uR"({"v":1,"identity":"box","token":"tok","username":"anna","expiresAt":"1970-01-01T00:00:00.000Z"})"_s);
        // Without an expiry the key remains and holds null, so the set of keys is the same for
        // every session.
        session.expiresAt.reset();
        QVERIFY(session.toJson().endsWith(uR"("expiresAt":null})"_s));

        const KnownEndpoint endpoint { u"box"_s, u"Box"_s, u"192.0.2.7"_s, 8443, {} };
        QCOMPARE(endpoint.toJson(),
            uR"({"v":1,"identity":"box","name":"Box","host":"192.0.2.7","port":8443,"sni":null})"_s);
    }

    void recordsSurviveTheirJsonForm()
    {
        // Mixes whatever may break on the way through JSON: quotes, a backslash, a tab, a control
        // character without a short escape, and an emoji outside the BMP.
        const QString oddName = u"Büro \"3\" \\ Tab\t Bell\u0007 🎙"_s;
        const PinnedAppliance pin { u"büro-3"_s, fingerprint, oddName, utc(may1st10h * 1000 + 7),
            u"sni.example"_s };
        // Compares the record as a whole. The 7 milliseconds in pinnedAt would reveal a loss of
        // the fraction.
        QCOMPARE(PinnedAppliance::tryDecode(pin.toJson()), std::optional(pin));

        const DeviceSession session { u"büro-3"_s, u"t\"o\\k\ne\u0001n"_s, oddName, utc(may1st10h * 1000) };
        QCOMPARE(DeviceSession::tryDecode(session.toJson()), std::optional(session));
        // An absent expiry must come back absent, not as some default date.
        const DeviceSession open { u"b"_s, u"t"_s, u"u"_s, std::nullopt };
        QCOMPARE(DeviceSession::tryDecode(open.toJson()), std::optional(open));

        const KnownEndpoint endpoint { u"büro-3"_s, oddName, u"fe80::1"_s, 65535, u"box.local"_s };
        QCOMPARE(KnownEndpoint::tryDecode(endpoint.toJson()), std::optional(endpoint));
    }

    void decodesPinsTolerantly_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("sni");
        const QString fp = fingerprint;
        const QString lower = fingerprint.toLower();
        // Puts the version and the braces around the fields, so that a row shows just what it
        // varies.
        const auto record = [](const QString& fields) { return u"{\"v\":1,"_s + fields + u'}'; };
        // The two other fields a pin cannot do without. They are kept apart so that a row can
        // break the fingerprint alone.
        const QString rest = uR"("identity":"box","pinnedAt":"2024-05-01T10:00:00.000Z")"_s;
        const std::optional<QString> none;

        QTest::newRow("complete") << record(uR"("fp":"%1",%2,"name":"Box","sni":"box.local")"_s.arg(fp, rest))
                                  << true << u"Box"_s << std::optional(u"box.local"_s);
        // Lower-case digits are accepted and raised to upper case, since the test compares with
        // the upper-case constant.
        QTest::newRow("lower-case fp")
            << record(uR"("fp":"%1",%2)"_s.arg(lower, rest)) << true << u"box"_s << none;
        // Empty strings count as missing: the name falls back to the identity, and the server name
        // becomes absent.
        QTest::newRow("no name, empty sni")
            << record(uR"("fp":"%1",%2,"name":"","sni":"")"_s.arg(fp, rest)) << true << u"box"_s << none;
        // The version is not a reason to refuse a record; version 2 with the same fields decodes
        // like version 1.
        QTest::newRow("other version")
            << uR"({"v":2,"fp":"%1",%2})"_s.arg(fp, rest) << true << u"box"_s << none;
        // A name of the wrong type falls back to the identity, whereas a wrong type in the
        // fingerprint or the identity refuses the record.
        QTest::newRow("name not a string")
            << record(uR"("fp":"%1",%2,"name":7)"_s.arg(fp, rest)) << true << u"box"_s << none;

        const QString colons = fp.left(62).replace(QRegularExpression(u"(..)"_s), u"\\1:"_s);
        QTest::newRow("fp with colons")
            << record(uR"("fp":"%1",%2)"_s.arg(colons, rest)) << false << QString() << none;
        QTest::newRow("fp 63 digits")
            << record(uR"("fp":"%1",%2)"_s.arg(fp.left(63), rest)) << false << QString() << none;
        // 63 digits and a G have the right length of 64, so it is the character that gets this row
        // refused.
        QTest::newRow("fp not hex") << record(uR"("fp":"%1",%2)"_s.arg(fp.left(63) + u'G', rest)) << false
                                    << QString() << none;
        QTest::newRow("fp a number") << record(uR"("fp":1,%1)"_s.arg(rest)) << false << QString() << none;
        QTest::newRow("no fp") << record(rest) << false << QString() << none;
        QTest::newRow("empty identity")
            << record(uR"("fp":"%1","identity":"","pinnedAt":"2024-05-01T10:00:00Z")"_s.arg(fp)) << false
            << QString() << none;
        QTest::newRow("identity a number")
            << record(uR"("fp":"%1","identity":5,"pinnedAt":"2024-05-01T10:00:00Z")"_s.arg(fp)) << false
            << QString() << none;
        QTest::newRow("no pinnedAt") << record(uR"("fp":"%1","identity":"box")"_s.arg(fp)) << false
                                     << QString() << none;
        // A pin needs a readable time. A session with an unreadable expiry, by contrast, is kept
        // without one.
        QTest::newRow("bad pinnedAt")
            << record(uR"("fp":"%1","identity":"box","pinnedAt":"yesterday")"_s.arg(fp)) << false << QString()
            << none;
        QTest::newRow("not JSON") << u"{\"fp\":"_s << false << QString() << none;
        // Arrays and null are well-formed JSON, but a record has to be an object.
        QTest::newRow("array") << u"[1,2]"_s << false << QString() << none;
        QTest::newRow("null") << u"null"_s << false << QString() << none;
        QTest::newRow("empty") << QString() << false << QString() << none;
    }
    void decodesPinsTolerantly()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, sni);
        const std::optional<PinnedAppliance> pin = PinnedAppliance::tryDecode(json);
        QCOMPARE(pin.has_value(), valid);
        // A refused record has no fields to look at, and dereferencing the empty optional would be
        // undefined.
        if (!pin)
            return;
        QCOMPARE(pin->identity, u"box"_s);
        QCOMPARE(pin->fingerprint, fingerprint);
        QCOMPARE(pin->name, name);
        QCOMPARE(pin->sni, sni);
        // Each valid row takes its time from the shared fields, so one expected value serves them
        // all.
        QCOMPARE(pin->pinnedAt, utc(may1st10h * 1000));
        QCOMPARE(pin->pinnedAt.timeSpec(), Qt::UTC);
    }

    void decodesSessionsTolerantly_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("username");
        QTest::addColumn<std::optional<QDateTime>>("expiresAt");
        const std::optional<QDateTime> never;
        // The session rows carry no version key and still decode. 12:00 at +02:00 is expected as
        // 10:00 UTC.
        QTest::newRow("complete")
            << uR"({"identity":"box","token":"t","username":"anna","expiresAt":"2024-05-01T12:00:00+02:00"})"_s
            << true << u"anna"_s << std::optional(utc(may1st10h * 1000));
        // A missing or empty user name is replaced by a fixed word rather than by the identity, as
        // happens with the names of pins and endpoints.
        QTest::newRow("no username") << uR"({"identity":"box","token":"t"})"_s << true << u"unbekannt"_s
                                     << never;
        QTest::newRow("empty username")
            << uR"({"identity":"box","token":"t","username":""})"_s << true << u"unbekannt"_s << never;
        QTest::newRow("expiresAt null")
            << uR"({"identity":"box","token":"t","expiresAt":null})"_s << true << u"unbekannt"_s << never;
        // An expiry that cannot be read is treated like null: the session is kept, with no expiry.
        QTest::newRow("expiresAt unreadable")
            << uR"({"identity":"box","token":"t","expiresAt":"bald"})"_s << true << u"unbekannt"_s << never;
        QTest::newRow("expiresAt a number")
            << uR"({"identity":"box","token":"t","expiresAt":5})"_s << true << u"unbekannt"_s << never;
        // Identity and token are the two required fields, and an empty token counts as none.
        QTest::newRow("empty token") << uR"({"identity":"box","token":""})"_s << false << QString() << never;
        QTest::newRow("no token") << uR"({"identity":"box"})"_s << false << QString() << never;
        QTest::newRow("no identity") << uR"({"token":"t"})"_s << false << QString() << never;
        QTest::newRow("not JSON") << u"token=t"_s << false << QString() << never;
    }
    void decodesSessionsTolerantly()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        QFETCH(QString, username);
        QFETCH(std::optional<QDateTime>, expiresAt);
        const std::optional<DeviceSession> session = DeviceSession::tryDecode(json);
        QCOMPARE(session.has_value(), valid);
        if (!session)
            return;
        QCOMPARE(session->identity, u"box"_s);
        QCOMPARE(session->token, u"t"_s);
        QCOMPARE(session->username, username);
        QCOMPARE(session->expiresAt, expiresAt);
    }

    void sessionsExpireAtTheirExpiryWithoutMargin()
    {
        const QDateTime now = utc(may1st10h * 1000);
        DeviceSession session { u"box"_s, u"t"_s, u"anna"_s, std::nullopt };
        // A session without an expiry counts as valid at the given time.
        QVERIFY(session.isValid(now));
        // Valid means strictly before the expiry: one millisecond ahead still passes, while
        // equality already counts as expired.
        session.expiresAt = now.addMSecs(1);
        QVERIFY(session.isValid(now));
        session.expiresAt = now;
        QVERIFY(session.isExpired(now));
        session.expiresAt = now.addSecs(-3600);
        QVERIFY(session.isExpired(now));
        // Without an argument the system clock decides; the expiry, 09:00 UTC on 1 May 2024, lies
        // in the past.
        QVERIFY(session.isExpired());
    }

    void decodesEndpointsTolerantly_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("name");
        QTest::newRow("complete") << uR"({"identity":"box","name":"Box","host":"h","port":8443,"sni":"s"})"_s
                                  << true << 8443 << u"Box"_s;
        // Both ends of the range 1 to 65535 are accepted. With no name given, the identity takes
        // its place.
        QTest::newRow("port 1") << uR"({"identity":"box","host":"h","port":1})"_s << true << 1 << u"box"_s;
        QTest::newRow("port 65535") << uR"({"identity":"box","host":"h","port":65535})"_s << true << 65535
                                    << u"box"_s;
        QTest::newRow("port 0") << uR"({"identity":"box","host":"h","port":0})"_s << false << 0 << QString();
        QTest::newRow("port 65536") << uR"({"identity":"box","host":"h","port":65536})"_s << false << 0
                                    << QString();
        // The range has to be checked before the number is narrowed: cut to 16 bits, -443 would
        // turn into 65093 and pass.
        QTest::newRow("port negative")
            << uR"({"identity":"box","host":"h","port":-443})"_s << false << 0 << QString();
        // JSON numbers are read as doubles, so a plain conversion to int would turn 443.5 into
        // 443. It must be refused instead.
        QTest::newRow("port fraction")
            << uR"({"identity":"box","host":"h","port":443.5})"_s << false << 0 << QString();
        // A string of digits is not converted to a number.
        QTest::newRow("port a string")
            << uR"({"identity":"box","host":"h","port":"443"})"_s << false << 0 << QString();
        QTest::newRow("no port") << uR"({"identity":"box","host":"h"})"_s << false << 0 << QString();
        QTest::newRow("empty host") << uR"({"identity":"box","host":"","port":443})"_s << false << 0
                                    << QString();
        QTest::newRow("no identity") << uR"({"host":"h","port":443})"_s << false << 0 << QString();
    }
    void decodesEndpointsTolerantly()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        QFETCH(int, port);
        QFETCH(QString, name);
        const std::optional<KnownEndpoint> endpoint = KnownEndpoint::tryDecode(json);
        QCOMPARE(endpoint.has_value(), valid);
        // The port and name columns of refused rows are fillers and are not compared.
        if (!endpoint)
            return;
        QCOMPARE(endpoint->port, port);
        QCOMPARE(endpoint->name, name);
        QCOMPARE(endpoint->host, u"h"_s);
    }

    void endpointsGivePeerAttributes()
    {
        KnownEndpoint endpoint { u"box"_s, u"Box"_s, u"192.0.2.7"_s, 8443, {} };
        // Comparing the whole map also proves that no pin-sni entry appears while the server name
        // is absent. The identity goes out under the key device.
        QCOMPARE(endpoint.peerAttributes(),
            (QMap<QString, QString> { { u"name"_s, u"Box"_s }, { u"device"_s, u"box"_s } }));
        endpoint.sni = u"box.local"_s;
        QCOMPARE(endpoint.peerAttributes().value(u"pin-sni"_s), u"box.local"_s);
    }

    void encodesKeysAsUriComponents_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("plain") << u"box-7.local"_s << u"box-7.local"_s;
        // The same marks stay unencoded as in JavaScript's encodeURIComponent.
        // QUrl::toPercentEncoding would by default encode some of them, such as the exclamation
        // mark and the brackets.
        QTest::newRow("marks stay") << u"a-_.!~*'()z"_s << u"a-_.!~*'()z"_s;
        // Characters outside ASCII are encoded byte by byte from their UTF-8 form with upper-case
        // hex digits: ü is C3 BC and becomes %C3%BC.
        QTest::newRow("umlaut, blank, slash") << u"Büro 2/3"_s << u"B%C3%BCro%202%2F3"_s;
        // The percent sign must be encoded itself, otherwise an identity containing %25 would
        // share its key with one containing a bare percent sign.
        QTest::newRow("percent") << u"100%"_s << u"100%25"_s;
        QTest::newRow("reserved") << u"a+b&c=d?e#f:g;h@i,j$"_s
                                  << u"a%2Bb%26c%3Dd%3Fe%23f%3Ag%3Bh%40i%2Cj%24"_s;
        QTest::newRow("backslash, quote") << u"C:\\box\"1\""_s << u"C%3A%5Cbox%221%22"_s;
        QTest::newRow("line feed") << u"a\nb"_s << u"a%0Ab"_s;
        // The surrogate pair has to be joined before encoding: one character gives four bytes, not
        // two times three.
        QTest::newRow("emoji") << u"🎙"_s << u"%F0%9F%8E%99"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void encodesKeysAsUriComponents()
    {
        QFETCH(QString, identity);
        QFETCH(QString, encoded);
        QCOMPARE(encodeUriComponent(identity), encoded);
        // The prefix keeps the pin and the session of one identity apart. Changing it or the
        // encoding would leave stored entries under keys that are no longer looked up.
        QCOMPARE(pinKey(identity), u"pin.v1."_s + encoded);
        QCOMPARE(sessionKey(identity), u"session.v1."_s + encoded);
    }

    void fixedKeys()
    {
        // The index does not begin with pin.v1., so no identity can produce a pin key equal to it.
        QCOMPARE(pinIndexKey(), u"pin.index.v1"_s);
        QCOMPARE(lastEndpointKey(), u"endpoint.v1.last"_s);
    }

    void normalisesIdentities_data()
    {
        QTest::addColumn<std::optional<QString>>("device");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identity");
        const std::optional<QString> absent;
        // Blanks go before the dots, because here a blank follows the last dot. All trailing dots
        // are removed, the inner one stays, and the attribute wins over the name.
        QTest::newRow("device attribute")
            << std::optional(u"  Meeting-BOX.local... "_s) << u"other"_s << u"meeting-box.local"_s;
        QTest::newRow("same device, other form")
            << std::optional(u"meeting-box.LOCAL."_s) << u"x"_s << u"meeting-box.local"_s;
        // Lower-casing has to cover letters outside ASCII, or two spellings of one device would
        // give two identities.
        QTest::newRow("umlauts lower-cased")
            << std::optional(u"ÄUSSERER-RAUM."_s) << u"x"_s << u"äusserer-raum"_s;
        // An attribute with nothing but blanks counts as absent. The name then goes through the
        // same steps: " Box-A. " becomes box-a.
        QTest::newRow("blank attribute, name") << std::optional(u"  "_s) << u" Box-A. "_s << u"box-a"_s;
        QTest::newRow("dots only attribute") << std::optional(u"..."_s) << u"Box"_s << u"box"_s;
        QTest::newRow("no attribute") << absent << u"Box\t"_s << u"box"_s;
        // If the name is used up as well, it is returned as it came, so a device with an odd name
        // still has an identity.
        QTest::newRow("nothing normalises") << absent << u"..."_s << u"..."_s;
        // An empty name stays empty, and an empty identity is one that the pin decoder refuses.
        QTest::newRow("empty name") << absent << QString() << QString();
    }
    void normalisesIdentities()
    {
        QFETCH(std::optional<QString>, device);
        QFETCH(QString, name);
        QFETCH(QString, identity);
        QCOMPARE(trustIdentityFrom(device, name), identity);
    }

    void exceptionTexts()
    {
        // The identity goes into the message as it is; its own quotes are not escaped inside the
        // surrounding ones.
        const TrustStoreCorruptedException corrupted(u"box \"7\""_s);
        QCOMPARE(corrupted.identity(), u"box \"7\""_s);
        QCOMPARE(corrupted.message(), u"Der gespeicherte Pin fuer \"box \"7\"\" ist unlesbar."_s);
        // The full text is the message, a blank and the explanation after it, so a change to the
        // message has to be made in both expectations.
        QCOMPARE(corrupted.fullText(),
            u"Der gespeicherte Pin fuer \"box \"7\"\" ist unlesbar. Der Datensatz wird nicht stillschweigend "
            u"ignoriert, weil sonst still auf den schwaecheren TXT-Vergleich zurueckgefallen wuerde. Pin "
            u"loeschen "
            u"und nach geprueftem Fingerprint neu pinnen."_s);
        QCOMPARE(corrupted.typeName(), u"TrustStoreCorruptedException"_s);

        // The two factory functions describe different causes, a missing native part and a failed
        // operation, and each brings its own hint.
        const auto missing = TrustStoreUnavailableException::notIncluded();
        QCOMPARE(missing.message(), u"Der sichere Speicher ist in diesem Build nicht eingebunden."_s);
        QCOMPARE(missing.hint(),
            u"Der native Teil des Plugins fehlt \u2014 unter Windows heisst das meist: Build ohne Developer "
            u"Mode, "
            u"siehe README."_s);
        // A %1 inside the reason must survive. Chained arg calls that put the reason in first
        // would fill this marker with the next argument.
        const auto failed = TrustStoreUnavailableException::failed(u"schreiben"_s, u"%1 kaputt"_s);
        QCOMPARE(failed.message(), u"Der sichere Speicher liess sich nicht schreiben: %1 kaputt"_s);
        QCOMPARE(failed.hint(),
            u"Unter Linux braucht das einen laufenden Secret-Service (GNOME Keyring, KWallet). Auf den "
            u"anderen "
            u"Plattformen ist das ein Fall fuer das Spike-Protokoll."_s);
        QCOMPARE(failed.typeName(), u"TrustStoreUnavailableException"_s);
    }
};

QTEST_GUILESS_MAIN(TestTrustRecords)
#include "test_trust_records.moc"
