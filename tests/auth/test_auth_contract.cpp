// The sign-in contract without a network: reading tokens, identities, health answers and password
// change results, the request bodies' key order, and the probe's certificate-name and hint rules.
#include "pairing/auth_identity.h"
#include "pairing/fingerprint_probe.h"
#include "pairing/fingerprint_probe_exception.h"
#include "pairing/password_change.h"
#include "pairing/sign_in.h"
#include "transport/auth_exception.h"
#include "transport/json_text.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::pairing;
using namespace mebrix::transport;

namespace {

// Only for literals known to be valid JSON, since the decoded result is unwrapped without a check.
QJsonValue json(const char* text)
{
    return decodeJsonText(QByteArray(text)).value();
}

} // namespace

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once per
// row. An absent optional is compared as "-", which no row uses as a real value.
class TestAuthContract : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deviceToken_data();
    void deviceToken();
    void identity_data();
    void identity();
    void health_data();
    void health();
    void passwordChangeResult_data();
    void passwordChangeResult();
    void bodiesKeepKeyOrder();
    void commonName_data();
    void commonName();
    void handshakeHint_data();
    void handshakeHint();
    void probeTexts();
};

// Only the token is mandatory. An unusable expiry or user name is dropped and the token still
// accepted, while an answer without a usable token is an error.
void TestAuthContract::deviceToken_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("token"); // or the AuthServerException detail after "!"
    QTest::addColumn<QString>("expires"); // ISO UTC or "-"
    QTest::addColumn<QString>("username"); // or "-"

    // The offset is converted, not cut off: 10:00 at +02:00 is expected as 08:00 UTC.
    QTest::newRow("complete")
        << u"{\"token\":\"t1\",\"expires_at\":\"2025-03-05T10:00:00+02:00\",\"user\":{\"username\":\"anna\"}}"_s
        << u"t1"_s << u"2025-03-05T08:00:00Z"_s << u"anna"_s;
    // Qt::ISODate prints whole seconds, so the .250 has to parse but does not show up in the
    // comparison.
    QTest::newRow("fractional Z") << u"{\"token\":\"t\",\"expires_at\":\"2025-04-01T12:30:00.250Z\"}"_s
                                  << u"t"_s << u"2025-04-01T12:30:00Z"_s << u"-"_s;
    QTest::newRow("expiry not a date")
        << u"{\"token\":\"t\",\"expires_at\":\"morgen\"}"_s << u"t"_s << u"-"_s << u"-"_s;
    // A number is not read as a Unix time; it counts as no expiry, just like the unparsable word
    // above.
    QTest::newRow("expiry a number") << u"{\"token\":\"t\",\"expires_at\":1700000000}"_s << u"t"_s << u"-"_s
                                     << u"-"_s;
    QTest::newRow("user without name")
        << u"{\"token\":\"t\",\"user\":{\"username\":\"\"}}"_s << u"t"_s << u"-"_s << u"-"_s;
    // Two details are told apart: an object whose token is empty or not a string, and, in the last
    // two rows, an answer that is not an object at all.
    QTest::newRow("empty token") << u"{\"token\":\"\"}"_s << u"!Antwort ohne Token."_s << u"-"_s << u"-"_s;
    QTest::newRow("token a number") << u"{\"token\":5}"_s << u"!Antwort ohne Token."_s << u"-"_s << u"-"_s;
    QTest::newRow("list") << u"[\"t\"]"_s << u"!Antwort ohne verwertbaren Inhalt."_s << u"-"_s << u"-"_s;
    QTest::newRow("text") << u"\"t\""_s << u"!Antwort ohne verwertbaren Inhalt."_s << u"-"_s << u"-"_s;
}

// One body serves both kinds of row. If an error row did not throw, its token would be compared
// with the "!" text and fail; if a good row threw, the "!" text would not match its token.
void TestAuthContract::deviceToken()
{
    QFETCH(QString, answer);
    QFETCH(QString, token);
    QFETCH(QString, expires);
    QFETCH(QString, username);
    try {
        const DeviceToken result = deviceTokenFrom(decodeJsonText(answer).value());
        QCOMPARE(result.token, token);
        QCOMPARE(result.expiresAt ? result.expiresAt->toString(Qt::ISODate) : u"-"_s, expires);
        if (result.expiresAt)
            QCOMPARE(result.expiresAt->timeSpec(), Qt::UTC);
        QCOMPARE(result.username.value_or(u"-"_s), username);
    } catch (const AuthServerException& e) {
        QCOMPARE(u"!"_s + e.detail(), token);
        // The status is 200 because the content is at fault here, not the HTTP exchange.
        QCOMPARE(e.statusCode(), 200);
        QVERIFY(e.problems().isEmpty());
        QCOMPARE(e.message(), u"Unerwartete Antwort der Appliance (HTTP 200): "_s + e.detail());
    }
}

// A non-empty user name decides whether there is an identity at all; groups and rights fall back
// to empty lists.
void TestAuthContract::identity_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("rights");
    // The 3 among the groups is skipped without spoiling the list, and the remaining names keep
    // their order.
    QTest::newRow("full")
        << u"{\"username\":\"lukas\",\"groups\":[\"admin\",3,\"user\"],\"rights\":[\"users.manage\"]}"_s
        << u"lukas"_s << QStringList { u"admin"_s, u"user"_s } << QStringList { u"users.manage"_s };
    // A bare string is not treated as a list of one.
    QTest::newRow("groups not a list")
        << u"{\"username\":\"a\",\"groups\":\"admin\"}"_s << u"a"_s << QStringList() << QStringList();
    QTest::newRow("no username") << u"{\"groups\":[]}"_s << u"-"_s << QStringList() << QStringList();
    QTest::newRow("empty username") << u"{\"username\":\"\"}"_s << u"-"_s << QStringList() << QStringList();
    QTest::newRow("not an object") << u"[]"_s << u"-"_s << QStringList() << QStringList();
}

void TestAuthContract::identity()
{
    QFETCH(QString, answer);
    QFETCH(QString, username);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, rights);
    const auto identity = AuthIdentity::tryFrom(decodeJsonText(answer).value());
    QCOMPARE(identity ? identity->username : u"-"_s, username);
    // Rows that expect "-" end without looking at groups or rights, as there is no identity to
    // read them from.
    if (identity) {
        QCOMPARE(identity->groups, groups);
        QCOMPARE(identity->rights, rights);
    }
}

// What matters is that a field carries a value, not its type: 0 and false are accepted, whereas a
// version that is absent or null is not.
void TestAuthContract::health_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("mebrix");
    QTest::newRow("ok") << u"{\"status\":\"ok\",\"version\":\"0.3.1\"}"_s << true;
    QTest::newRow("odd types still count") << u"{\"status\":0,\"version\":false}"_s << true;
    QTest::newRow("no version") << u"{\"status\":\"ok\"}"_s << false;
    QTest::newRow("null version") << u"{\"status\":\"ok\",\"version\":null}"_s << false;
    QTest::newRow("list") << u"[1]"_s << false;
}

void TestAuthContract::health()
{
    QFETCH(QString, answer);
    QFETCH(bool, mebrix);
    QCOMPARE(looksLikeMebrixHealth(decodeJsonText(answer).value()), mebrix);
}

// The count never causes an error: whatever cannot be read as a number in range becomes 0, even
// when the whole answer is null.
void TestAuthContract::passwordChangeResult_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("ended");
    QTest::newRow("two") << u"{\"other_sessions_ended\":2}"_s << 2;
    // The fraction is cut off rather than rounded, so 3.7 gives 3 and not 4.
    QTest::newRow("fraction") << u"{\"other_sessions_ended\":3.7}"_s << 3;
    QTest::newRow("missing") << u"{}"_s << 0;
    QTest::newRow("text") << u"{\"other_sessions_ended\":\"2\"}"_s << 0;
    // 1e300 does not fit an int, so it has to be caught before any conversion; the expected result
    // is 0, not a clamped maximum.
    QTest::newRow("huge") << u"{\"other_sessions_ended\":1e300}"_s << 0;
    QTest::newRow("not an object") << u"null"_s << 0;
}

void TestAuthContract::passwordChangeResult()
{
    QFETCH(QString, answer);
    QFETCH(int, ended);
    QCOMPARE(PasswordChangeResult::from(decodeJsonText(answer).value()).otherSessionsEnded, ended);
}

// Compared as raw bytes, because parsing would hide the order. A QJsonObject sorts its keys and
// would write client, password, username, which the first comparison rejects. The quote in the
// password also shows that values are escaped.
void TestAuthContract::bodiesKeepKeyOrder()
{
    QCOMPARE(loginBody(u"anna"_s, u"p\"w"_s),
        QByteArray(R"({"username":"anna","password":"p\"w","client":"device"})"));
    QCOMPARE(passwordChangeBody(u"alt"_s, u"neu"_s),
        QByteArray(R"({"current_password":"alt","new_password":"neu"})"));
    QVERIFY(json("{\"a\":1}").isObject());
}

// Subjects come in two notations, separated by commas or by slashes, and both must yield the same
// kind of name.
void TestAuthContract::commonName_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("name"); // "-" for none
    // Blanks around the key, the equals sign and the value are not part of the name, and the name
    // need not come first.
    QTest::newRow("organisation first, blanks")
        << u"O=Drovanta, CN = mebrix-demo , C=DE"_s << u"mebrix-demo"_s;
    QTest::newRow("slashes") << u"/C=DE/O=Example/CN=box.local/emailAddress=x@y"_s << u"box.local"_s;
    QTest::newRow("lower case key") << u"cn=klein"_s << u"klein"_s;
    QTest::newRow("no common name") << u"O=Drovanta, C=DE"_s << u"-"_s;
    // Only a blank follows the equals sign, so after trimming nothing is left and the result is no
    // name instead of an empty one.
    QTest::newRow("empty value") << u"CN= ,O=x"_s << u"-"_s;
    QTest::newRow("first one wins") << u"CN=a, CN=b"_s << u"a"_s;
}

void TestAuthContract::commonName()
{
    QFETCH(QString, subject);
    QFETCH(QString, name);
    QCOMPARE(commonNameFrom(subject).value_or(u"-"_s), name);
}

// The hint is chosen from the error text alone. An internal error or an unrecognized name points
// to SNI.
void TestAuthContract::handshakeHint_data()
{
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("sniTrap");
    QTest::newRow("openssl internal error")
        << u"error:0A000438:SSL routines::tlsv1 alert internal error"_s << true;
    QTest::newRow("openssl unrecognized name")
        << u"error:0A000458:SSL routines::tlsv1 unrecognized name"_s << true;
    // The same alert in capitals with underscores, so matching must ignore case and treat
    // underscores like blanks.
    QTest::newRow("boringssl style") << u"TLSV1_ALERT_INTERNAL_ERROR"_s << true;
    QTest::newRow("plain http") << u"error:0A00010B:SSL routines::wrong version number"_s << false;
}

void TestAuthContract::handshakeHint()
{
    QFETCH(QString, detail);
    QFETCH(bool, sniTrap);
    const QString hint = FingerprintHandshakeException::hintFor(detail);
    // Only the opening words are compared, leaving the rest of the hint free to change. The two
    // checks together demand exactly one of the two hints.
    QCOMPARE(hint.startsWith(u"Das ist die SNI-Falle"_s), sniTrap);
    QCOMPARE(hint.startsWith(u"Spricht der Port ueberhaupt TLS?"_s), !sniTrap);
}

// Pins the whole user-visible texts. Port and limit appear as plain digits, 8443 and 5000, without
// grouping.
void TestAuthContract::probeTexts()
{
    QCOMPARE(FingerprintTimeoutException(u"10.0.0.5"_s, 8443, 5000).message(),
        u"Keine Antwort von 10.0.0.5:8443 innerhalb von 5000 ms."_s);
    QCOMPARE(FingerprintUnreachableException(u"h"_s, 1, u"Connection refused"_s).message(),
        u"Keine Verbindung zu h:1: Connection refused"_s);
    QCOMPARE(FingerprintMissingCertificateException(u"h"_s, 2).message(),
        u"Die Verbindung zu h:2 hat kein Zertifikat vorgelegt."_s);
    QCOMPARE(FingerprintHandshakeException(u"h"_s, 3, u"x"_s).message(),
        u"TLS-Handshake mit h:3 fehlgeschlagen: x"_s);
}

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestAuthContract)
#include "test_auth_contract.moc"
