// Reading the appliance's answers: success bodies, error bodies, bare NaN repair, and the texts
// the exceptions carry.
#include "transport/auth_error_body.h"
#include "transport/auth_exception.h"
#include "transport/fingerprint.h"
#include "transport/interpret_auth_response.h"
#include "transport/json_text.h"
#include "transport/ordered_json_writer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::transport;

// Checks how an HTTP status and body text become either a JSON value or a typed exception.
// interpretAuthResponse is the centre: for 2xx it returns the parsed body, for the other statuses
// tested it throws a subclass of AuthException chosen from the status, the code in the body and
// whether a bearer token was sent. The helpers around it are also tested alone:
// repairBareNonNumbers, AuthErrorBody, alwaysJson and decodeUtf8Strict, as well as
// JsonObjectWriter and the certificate pin comparison. Most tests are tables, so a new case is
// usually one more row.
class TestInterpretation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void successBodies_data();
    void successBodies();
    void errorStatuses_data();
    void errorStatuses();
    void nanRepairKeepsStrings();
    void repairWalk_data();
    void repairWalk();
    void errorBody_data();
    void errorBody();
    void longDetailIsShortened();
    void lockedOutCarriesDetail();
    void passwordProblemsReachServerException();
    void alwaysJsonPaths_data();
    void alwaysJsonPaths();
    void strictUtf8();
    void orderedWriterKeepsOrder();
    void pinComparison_data();
    void pinComparison();
};

void TestInterpretation::successBodies_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("alwaysJson");
    QTest::addColumn<QString>("expected"); // compact JSON of the result, "none", or "NotMebrix"

    QTest::newRow("object") << u"{\"a\":1}"_s << false << u"{\"a\":1}"_s;
    QTest::newRow("list") << u"[1,2]"_s << false << u"[1,2]"_s;
    QTest::newRow("text") << u"\"ok\""_s << false << u"\"ok\""_s;
    QTest::newRow("number") << u"42"_s << false << u"42"_s;
    QTest::newRow("true") << u" true "_s << false << u"true"_s;
    // A literal null is a value and must stay distinguishable from the empty body below, which
    // yields no value at all.
    QTest::newRow("json null") << u"null"_s << false << u"null"_s;
    QTest::newRow("empty, plain path") << u""_s << false << u"none"_s;
    QTest::newRow("blank, plain path") << u" \n "_s << false << u"none"_s;
    // The same empty body that is fine on a plain path is rejected once the caller says the path
    // must answer with JSON.
    QTest::newRow("empty, login") << u""_s << true << u"NotMebrix"_s;
    QTest::newRow("html") << u"<html>hi</html>"_s << false << u"NotMebrix"_s;
    // Put between brackets to read a bare value, this text would turn into the valid list [1,2],
    // so it has to be recognised as two values and refused.
    QTest::newRow("two values") << u"1,2"_s << false << u"NotMebrix"_s;
    QTest::newRow("array breakout") << u"1],[2"_s << false << u"NotMebrix"_s;
    // The bare words are replaced by null before parsing, the minus sign included.
    QTest::newRow("bare Infinity") << u"{\"x\":-Infinity,\"y\":Infinity}"_s << false
                                   << u"{\"x\":null,\"y\":null}"_s;
    // Replacing NaN leaves an object that is still unfinished, so the repair must not hide the
    // parse error.
    QTest::newRow("NaN but still broken") << u"{\"x\":NaN,"_s << false << u"NotMebrix"_s;
    // 5000 opening brackets have to end in the ordinary exception, not in exhausted stack.
    QTest::newRow("deep nesting") << QString(u"["_s).repeated(5000) << false << u"NotMebrix"_s;
}

void TestInterpretation::successBodies()
{
    QFETCH(QString, body);
    QFETCH(bool, alwaysJson);
    QFETCH(QString, expected);
    // Both ends of the success range and one status between them, since all of 2xx is treated
    // alike.
    for (int status : { 200, 201, 299 }) {
        try {
            const QJsonValue value = interpretAuthResponse(status, body, alwaysJson, false);
            QVERIFY2(expected != u"NotMebrix"_s, "should have thrown");
            // Undefined stands for "no body"; a JSON null is not undefined and goes through the
            // comparison below as "null".
            if (expected == u"none"_s)
                QVERIFY(value.isUndefined());
            else
                QCOMPARE(QString::fromUtf8(JsonObjectWriter::encodeValue(value)), expected);
        } catch (const AuthNotMebrixException& e) {
            // Also catches a good body that was refused: its expected text is JSON, so this
            // comparison fails.
            QCOMPARE(expected, u"NotMebrix"_s);
            QCOMPARE(e.statusCode(), status);
        }
    }
}

void TestInterpretation::errorStatuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("bearer");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");

    const QString json404 = u"{\"detail\":\"Not Found\"}"_s;
    // A 404 is judged by its body. A page of HTML points to some other web server, while a JSON
    // object as in the next row is taken as the appliance's own answer.
    QTest::newRow("404 html") << 404 << u"<!doctype html><h1>Not found</h1>"_s << false
                              << u"AuthNotMebrixException"_s
                              << u"Unter dieser Adresse antwortet kein Mebrix-Dienst."_s;
    QTest::newRow("404 json") << 404 << json404 << false << u"AuthServerException"_s
                              << u"Unerwartete Antwort der Appliance (HTTP 404): Not Found"_s;
    // Valid JSON is not enough; an error body has to be an object to count as the appliance's.
    QTest::newRow("404 json list") << 404 << u"[1]"_s << false << u"AuthNotMebrixException"_s
                                   << u"Unter dieser Adresse antwortet kein Mebrix-Dienst."_s;
    // An empty body is not held against the server: the status is reported with a placeholder as
    // the reason.
    QTest::newRow("500 empty") << 500 << u""_s << false << u"AuthServerException"_s
                               << u"Unerwartete Antwort der Appliance (HTTP 500): keine Begruendung"_s;
    // For a 401 the bearer flag picks the exception: with a token it was the token that was
    // refused, without one it was the name and password.
    QTest::newRow("401 with bearer") << 401 << u"{\"detail\":\"expired\"}"_s << true
                                     << u"AuthTokenRejectedException"_s
                                     << u"Die Appliance hat den gespeicherten Token abgelehnt."_s;
    QTest::newRow("401 without bearer")
        << 401 << u"{\"detail\":{\"code\":\"invalid_credentials\"}}"_s << false
        << u"AuthInvalidCredentialsException"_s
        << u"Anmeldung fehlgeschlagen: Nutzername oder Passwort stimmt nicht."_s;
    QTest::newRow("401 blank") << 401 << u""_s << true << u"AuthTokenRejectedException"_s
                               << u"Die Appliance hat den gespeicherten Token abgelehnt."_s;
    QTest::newRow("403 account_disabled")
        << 403 << u"{\"detail\":{\"code\":\"account_disabled\",\"message\":\"weg\"}}"_s << true
        << u"AuthAccountDisabledException"_s << u"Das Konto ist gesperrt."_s;
    // The code in the body is looked at before the status. By status alone, a 401 without bearer
    // would be reported as wrong credentials.
    QTest::newRow("401 account_disabled wins")
        << 401 << u"{\"detail\":{\"code\":\"account_disabled\"}}"_s << false
        << u"AuthAccountDisabledException"_s << u"Das Konto ist gesperrt."_s;
    // Only a code inside "detail" counts. This one sits beside it, so the 403 stays a general
    // server error.
    QTest::newRow("top-level code is no code")
        << 403 << u"{\"code\":\"account_disabled\",\"detail\":\"nein\"}"_s << true << u"AuthServerException"_s
        << u"Unerwartete Antwort der Appliance (HTTP 403): nein"_s;
    // The server's own sentence becomes the whole message, without the prefix and status that
    // AuthServerException adds.
    QTest::newRow("429") << 429 << u"{\"detail\":\"Zu viele Fehlversuche, bitte warten.\"}"_s << false
                         << u"AuthLockedOutException"_s << u"Zu viele Fehlversuche, bitte warten."_s;
    QTest::newRow("503 json") << 503 << u"{\"detail\":\"busy\"}"_s << true << u"AuthServerException"_s
                              << u"Unerwartete Antwort der Appliance (HTTP 503): busy"_s;
    QTest::newRow("302 text") << 302 << u"moved"_s << false << u"AuthNotMebrixException"_s
                              << u"Unter dieser Adresse antwortet kein Mebrix-Dienst."_s;
}

void TestInterpretation::errorStatuses()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, bearer);
    QFETCH(QString, type);
    QFETCH(QString, message);
    try {
        interpretAuthResponse(status, body, false, bearer);
        QFAIL("no exception");
    } catch (const AuthException& e) {
        // Caught through the base class, so the type name is what tells the subclasses apart.
        QCOMPARE(e.typeName(), type);
        QCOMPARE(e.message(), message);
        QVERIFY(!e.hint().isEmpty());
        // The pointer form of dynamic_cast gives null for the other types, so the status is
        // compared only where the exception has one of these two types.
        if (const auto* notMebrix = dynamic_cast<const AuthNotMebrixException*>(&e))
            QCOMPARE(notMebrix->statusCode(), status);
        if (const auto* server = dynamic_cast<const AuthServerException*>(&e))
            QCOMPARE(server->statusCode(), status);
    }
}

void TestInterpretation::nanRepairKeepsStrings()
{
    // In the body, "esc" reads "a\"NaN". The escaped quote does not end the string, so the NaN
    // after it is text and must survive; only the bare one after "score" becomes null.
    const QJsonValue value = interpretAuthResponse(
        200, u"{\"score\": NaN, \"label\": \"NaN\", \"esc\": \"a\\\"NaN\"}"_s, false, true);
    const QJsonObject object = value.toObject();
    QVERIFY(object.value(u"score"_s).isNull());
    QCOMPARE(object.value(u"label"_s).toString(), u"NaN"_s);
    QCOMPARE(object.value(u"esc"_s).toString(), u"a\"NaN"_s);
}

void TestInterpretation::repairWalk_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Replacing Infinity first would leave "-null", which is not JSON.
    QTest::newRow("order: -Infinity first") << u"[-Infinity]"_s << u"[null]"_s;
    QTest::newRow("words inside strings") << u"[\"Infinity NaN\"]"_s << u"[\"Infinity NaN\"]"_s;
    // The body holds two backslashes, which are one escaped backslash, so the quote after them
    // does close the string and the NaN is bare. Taking the second one for the start of a new
    // escape would leave it unrepaired.
    QTest::newRow("escaped backslash ends string") << u"[\"\\\\\",NaN]"_s << u"[\"\\\\\",null]"_s;
    // Without a closing quote the rest of the text counts as string content and is left alone.
    QTest::newRow("unterminated string") << u"[\"NaN"_s << u"[\"NaN"_s;
    QTest::newRow("nothing to do") << u"{\"a\":1}"_s << u"{\"a\":1}"_s;
}

void TestInterpretation::repairWalk()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(repairBareNonNumbers(in), out);
}

void TestInterpretation::errorBody_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QString>("code"); // "-" for none

    QTest::newRow("empty") << u""_s << u"keine Begruendung"_s << QStringList() << u"-"_s;
    QTest::newRow("text detail") << u"{\"detail\":\"kaputt\"}"_s << u"kaputt"_s << QStringList() << u"-"_s;
    // Of the four problems only non-empty strings are kept: "" and 3 are dropped, "a" and "b"
    // remain in order.
    QTest::newRow("object detail")
        << u"{\"detail\":{\"code\":\"password_rejected\",\"message\":\"Zu kurz\",\"problems\":[\"a\",\"\",3,\"b\"]}}"_s
        << u"Zu kurz"_s << QStringList { u"a"_s, u"b"_s } << u"password_rejected"_s;
    // Values of the wrong type are treated as absent: the number 7 gives no code and the string
    // "x" gives no problems. Without a message the whole body serves as the detail.
    QTest::newRow("object without message")
        << u"{\"detail\":{\"code\":7,\"problems\":\"x\"}}"_s
        << u"{\"detail\":{\"code\":7,\"problems\":\"x\"}}"_s << QStringList() << u"-"_s;
    QTest::newRow("no detail") << u"{\"error\":\"x\"}"_s << u"{\"error\":\"x\"}"_s << QStringList() << u"-"_s;
    QTest::newRow("not json") << u"Bad Gateway"_s << u"Bad Gateway"_s << QStringList() << u"-"_s;
    // Only a truly empty body gets the placeholder; two spaces are passed on unchanged.
    QTest::newRow("blank") << u"  "_s << u"  "_s << QStringList() << u"-"_s;
}

void TestInterpretation::errorBody()
{
    QFETCH(QString, body);
    QFETCH(QString, detail);
    QFETCH(QStringList, problems);
    QFETCH(QString, code);
    const AuthErrorBody parsed = AuthErrorBody::parse(body);
    QCOMPARE(parsed.detail, detail);
    QCOMPARE(parsed.problems, problems);
    QCOMPARE(parsed.code.value_or(u"-"_s), code);
    // The shortcut has to agree with the full parse for every row.
    QCOMPARE(authErrorDetail(body), detail);
}

void TestInterpretation::longDetailIsShortened()
{
    const QString body = u"x"_s.repeated(250);
    // The limit is 200 characters and the ellipsis comes on top, so 250 become 201. Exactly 200
    // stay as they are.
    QCOMPARE(AuthErrorBody::parse(body).detail, u"x"_s.repeated(200) + u"…"_s);
    QCOMPARE(AuthErrorBody::parse(u"y"_s.repeated(200)).detail, u"y"_s.repeated(200));
    // A detail object without message shortens the whole body.
    const QString object = u"{\"detail\":{\"code\":\"c\",\"pad\":\""_s + u"p"_s.repeated(250) + u"\"}}"_s;
    QCOMPARE(AuthErrorBody::parse(object).detail, object.left(200) + u"…"_s);
    // Only the detail is cut. The code comes from the full body, as the first 200 characters alone
    // would no longer parse.
    QCOMPARE(AuthErrorBody::parse(object).code, u"c"_s);
}

void TestInterpretation::lockedOutCarriesDetail()
{
    try {
        interpretAuthResponse(429, u""_s, false, false);
        QFAIL("no exception");
    } catch (const AuthLockedOutException& e) {
        // An empty body still has to give a message, so the placeholder stands in for the server's
        // sentence.
        QCOMPARE(e.message(), u"keine Begruendung"_s);
        QVERIFY(e.hint().startsWith(u"Die Appliance sperrt nach 5 Fehlversuchen"_s));
    }
}

void TestInterpretation::passwordProblemsReachServerException()
{
    try {
        interpretAuthResponse(400,
            u"{\"detail\":{\"code\":\"password_rejected\",\"problems\":[\"kurz\",\"ziffer\"]}}"_s, false,
            true);
        QFAIL("no exception");
    } catch (const AuthServerException& e) {
        // The extra parentheses keep the preprocessor from reading the comma inside the braces as
        // one between macro arguments.
        QCOMPARE(e.problems(), (QStringList { u"kurz"_s, u"ziffer"_s }));
    }
}

void TestInterpretation::alwaysJsonPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("always");
    QTest::newRow("login") << u"/api/v1/auth/login"_s << true;
    // The query is cut off before the path is compared.
    QTest::newRow("me with query") << u"/api/v1/auth/me?x=1"_s << true;
    QTest::newRow("health") << u"/api/v1/health"_s << false;
    // A match anywhere in the whole string would wrongly accept this one.
    QTest::newRow("login in query only") << u"/api/v1/x?next=/auth/login"_s << false;
    // The last segment must match in full, because "/auth/me" is also the beginning of
    // "/auth/meetings".
    QTest::newRow("me as prefix") << u"/api/v1/auth/meetings"_s << false;
}

void TestInterpretation::alwaysJsonPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, always);
    QCOMPARE(alwaysJson(path), always);
}

void TestInterpretation::strictUtf8()
{
    QCOMPARE(decodeUtf8Strict("gr\xc3\xbc\xc3\x9f").value_or(u"?"_s), u"grüß"_s);
    // Bad input yields an empty optional, not text with replacement characters, so a caller can
    // tell it from a real answer.
    QVERIFY(!decodeUtf8Strict("\xff").has_value());
    QVERIFY(!decodeUtf8Strict("abc\xc3").has_value()); // cut in the middle of a character
    QVERIFY(!decodeUtf8Strict("\xed\xa0\x80").has_value()); // a surrogate
    QVERIFY(!decodeUtf8Strict("\xc0\xaf").has_value()); // overlong
}

void TestInterpretation::orderedWriterKeepsOrder()
{
    // QJsonObject sorts its keys and would put "client" first; the writer keeps the order of the
    // add() calls.
    const QByteArray json = JsonObjectWriter()
                                .add(u"username", u"zoë \"z\""_s)
                                .add(u"password", u"a\\b\n")
                                .add(u"client", u"device")
                                .toJson();
    QCOMPARE(json,
        QByteArray(
            "{\"username\":\"zo\xc3\xab \\\"z\\\"\",\"password\":\"a\\\\b\\n\",\"client\":\"device\"}"));
    QCOMPARE(JsonObjectWriter().add(u"n", QJsonValue(2.5)).add(u"l", QJsonArray { 1, u"x"_s }).toJson(),
        QByteArray("{\"n\":2.5,\"l\":[1,\"x\"]}"));
}

void TestInterpretation::pinComparison_data()
{
    QTest::addColumn<QByteArray>("der");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("matches");
    const QByteArray der("certificate bytes");
    const QString fp = sha256FingerprintOf(der);
    QString colons;
    // Rebuilds the fingerprint in the usual colon notation: 64 digits become 32 lower-case pairs
    // with a colon before each but the first, 95 characters in all.
    for (int i = 0; i < fp.size(); i += 2)
        colons += (i ? u":"_s : u""_s) + fp.mid(i, 2).toLower();
    QTest::newRow("exact") << der << fp << true;
    QTest::newRow("lower case with colons") << der << colons << true;
    QTest::newRow("other certificate") << QByteArray("other") << fp << false;
    // The pin is the correct hash of no bytes and still must not match; otherwise a missing
    // certificate could satisfy a pin.
    QTest::newRow("empty certificate") << QByteArray() << sha256FingerprintOf(QByteArray()) << false;
    // One digit short of the full 64. A correct beginning is not a match, and neither is the full
    // value with a digit added in the next row.
    QTest::newRow("short pin") << der << fp.left(63) << false;
    QTest::newRow("long pin") << der << fp + u"A"_s << false;
    // An empty pin matches nothing; it does not mean that any certificate will do.
    QTest::newRow("empty pin") << der << QString() << false;
}

void TestInterpretation::pinComparison()
{
    QFETCH(QByteArray, der);
    QFETCH(QString, pin);
    QFETCH(bool, matches);
    QCOMPARE(certificateMatchesPin(der, pin), matches);
    // 32 bytes in hexadecimal, whatever the input length, the empty certificate included.
    QCOMPARE(sha256FingerprintOf(der).size(), 64);
}

QTEST_GUILESS_MAIN(TestInterpretation)
#include "test_interpretation.moc"
