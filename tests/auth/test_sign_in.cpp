// Sign-in, health probe, identity and password change against the appliance emulator over the
// pinned transport.
#include "meetings/meeting_exception.h"
#include "pairing/password_change.h"
#include "pairing/sign_in.h"
#include "status/reachability.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "transport/auth_exception.h"
#include "transport/io_request_log.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::pairing;
using namespace mebrix::transport;
using mebrix::testing::Emulator;
using mebrix::testing::failureOf;
using mebrix::testing::run;

// One emulator serves the whole class, so the cases are kept apart only by init(). They sign in,
// lock an account, change a password and leave fault rules behind; a new case may do the same as
// long as it relies on nothing from an earlier one.
class TestSignIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once, before the other slots; if it fails, none of them runs.
    void initTestCase();
    // Runs before each test function and, for the data-driven ones, again before each row.
    void init();
    void signsInWithBodyInFixedOrder();
    void refusals_data();
    void refusals();
    void lockOutAfterFiveFailures();
    void healthProbe_data();
    void healthProbe();
    void identityOfTheToken();
    void passwordChange();
    void passwordChangeRefusals();

private:
    // Only fills in a request; nothing is sent until loginDevice() gets it.
    LoginRequest login(const QString& user, const QString& password) const;
    // Takes the token straight from the emulator, so a case about a signed-in user needs no
    // sign-in request of its own.
    PinnedConnection connectionFor(const QString& user);
    // Must last as long as the request log set in initTestCase(), which is given this path; the
    // directory is removed with the test object.
    QTemporaryDir m_logDir;
    // Port, name and fingerprint are asked for again at every use, because they belong to the
    // running emulator and not to constants in this test.
    Emulator m_emulator;
};

void TestSignIn::initTestCase()
{
    // On failure the macro returns at once, with the emulator's own error text as the message.
    QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
    // Hands the log over to the process-wide slot; from here on the test holds no pointer to it.
    RequestLog::setInstance(std::make_unique<IoRequestLog>(m_logDir.path()));
}

void TestSignIn::init()
{
    m_emulator.reset();
    // The cases pick recorded requests by position, such as the first or the last, so requests of
    // an earlier case must be gone.
    m_emulator.clearRecords();
    // This object is shared by the whole process; what one case taught it about the device would
    // otherwise still hold in the next.
    mebrix::status::Reachability::instance().resetForTesting();
}

LoginRequest TestSignIn::login(const QString& user, const QString& password) const
{
    // The values are assigned by position: the password comes second and the user last, the
    // reverse of this method's own parameters. Four of them are strings, so a swap may well
    // compile and show up only as a refused sign-in.
    return { u"127.0.0.1"_s, password, m_emulator.fingerprint(), m_emulator.port(), m_emulator.name(),
        std::chrono::seconds(10), user };
}

PinnedConnection TestSignIn::connectionFor(const QString& user)
{
    // Here port and name come before the fingerprint, unlike in login() above.
    return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
        m_emulator.tokenFor(user) };
}

void TestSignIn::signsInWithBodyInFixedOrder()
{
    const QString password = m_emulator.passwordOf(u"anna.schmidt"_s);
    // An empty password would make the sign-in below fail for a reason that has nothing to do with
    // the client.
    QVERIFY(!password.isEmpty());
    const DeviceToken token = run(loginDevice(login(u"anna.schmidt"_s, password)));
    QVERIFY(!token.token.isEmpty());
    QCOMPARE(token.username.value_or(QString()), u"anna.schmidt"_s);
    // Has to come before the next two checks, which dereference the optional.
    QVERIFY(token.expiresAt);
    // Date comparison goes by the instant and ignores the time spec, so the check after this one
    // would also pass for a local time. UTC therefore needs its own check.
    QCOMPARE(token.expiresAt->timeSpec(), Qt::UTC);
    // A lower bound with slack, not an exact lifetime: a token good for 30 days passes, one good
    // for 24 hours fails.
    QVERIFY(*token.expiresAt > QDateTime::currentDateTimeUtc().addDays(29)); // a device session
    const QJsonObject recorded = m_emulator.requests(1).first().toObject();
    // Compares the raw bytes and not parsed JSON, because two objects with the same keys in
    // another order would count as equal once parsed.
    QCOMPARE(recorded.value(u"body"_s).toString().toUtf8(), loginBody(u"anna.schmidt"_s, password));
    QCOMPARE(recorded.value(u"path"_s).toString(), u"/api/v1/auth/login"_s);
    // Sign-in is the request that obtains the token, so it must not carry one.
    QVERIFY(!recorded.value(u"headers"_s).toObject().contains(u"authorization"_s));

    // The token is good for the identity question.
    const PinnedConnection c { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
        token.token };
    QCOMPARE(run(fetchAuthIdentity(c)).username, u"anna.schmidt"_s);
}

// A row gives the expected failure by its type name. The fault holds only the answer to play back;
// refusals() adds the path it applies to. An empty fault leaves the answer to the emulator itself.
void TestSignIn::refusals_data()
{
    QTest::addColumn<QString>("user");
    // False sends a fixed wrong password, so the emulator need not know the user.
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("detail"); // AuthServerException detail, else empty
    QTest::newRow("wrong password") << u"anna.schmidt"_s << false << QByteArray()
                                    << u"AuthInvalidCredentialsException"_s << QString();
    // Same type as for a wrong password: the caller can't tell from it whether the account exists.
    QTest::newRow("unknown user") << u"niemand"_s << false << QByteArray()
                                  << u"AuthInvalidCredentialsException"_s << QString();
    // The password is right here, so the refusal can only come from the state of the account.
    QTest::newRow("deactivated account")
        << u"petra.wolf"_s << true << QByteArray() << u"AuthAccountDisabledException"_s << QString();
    // Status 200 alone is no sign-in. Without any body the other side doesn't count as a Mebrix
    // device, while the two rows below do get past that point and fail on their content.
    QTest::newRow("empty success body")
        << u"anna.schmidt"_s << true << QByteArray(R"({"respond":{"status":200,"body":""}})")
        << u"AuthNotMebrixException"_s << QString();
    // Well-formed and with a user, so the empty token is the only thing left to refuse.
    QTest::newRow("empty token")
        << u"anna.schmidt"_s << true
        << QByteArray(R"({"respond":{"status":200,"json":{"token":"","user":{"username":"x"}}}})")
        << u"AuthServerException"_s << u"Antwort ohne Token."_s;
    // Valid JSON, but not an object, so there are no fields to read.
    QTest::newRow("answer is a list")
        << u"anna.schmidt"_s << true << QByteArray(R"({"respond":{"status":200,"json":[1]}})")
        << u"AuthServerException"_s << u"Antwort ohne verwertbaren Inhalt."_s;
}

void TestSignIn::refusals()
{
    QFETCH(QString, user);
    QFETCH(bool, rightPassword);
    QFETCH(QByteArray, fault);
    QFETCH(QString, type);
    QFETCH(QString, detail);
    if (!fault.isEmpty()) {
        QJsonObject rule = QJsonDocument::fromJson(fault).object();
        // Limits the rule to the sign-in path; the rows leave this part out so that they can't
        // disagree about it.
        rule.insert(u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/auth/login"_s } });
        m_emulator.addFault(rule);
    }
    const QString password = rightPassword ? m_emulator.passwordOf(user) : u"falsch-123"_s;
    QString other;
    const auto failure = mebrix::testing::appFailureOf(loginDevice(login(user, password)), &other);
    // Guards the dereferences below. If something else happened than the expected kind of failure,
    // the text in other says what.
    QVERIFY2(failure, qPrintable(other));
    QCOMPARE(failure->type, type);
    // The prefix can be fixed to 200 because the rows with a detail all answer with that status.
    // For the empty token the whole message reads "Unerwartete Antwort der Appliance (HTTP 200):
    // Antwort ohne Token."
    if (!detail.isEmpty())
        QCOMPARE(failure->message, u"Unerwartete Antwort der Appliance (HTTP 200): "_s + detail);
}

void TestSignIn::lockOutAfterFiveFailures()
{
    // The fifth failure must still read as wrong credentials; only the sixth attempt meets the
    // lock.
    for (int i = 0; i < 5; ++i)
        QVERIFY(failureOf<AuthInvalidCredentialsException>(loginDevice(login(u"james.walker"_s, u"nein"_s))));
    // Locked: even the right password is refused, with the device's own words.
    const auto locked = failureOf<AuthLockedOutException>(
        loginDevice(login(u"james.walker"_s, m_emulator.passwordOf(u"james.walker"_s))));
    QVERIFY(locked);
    QVERIFY(!locked->message().isEmpty());
    QCOMPARE(m_emulator.requests(6).size(), 6); // one request per attempt: the client never retries
}

// Apart from the first row, all rows expect a plain "no" and not an exception, whatever the other
// side answers.
void TestSignIn::healthProbe_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<bool>("pinMatches");
    QTest::addColumn<bool>("mebrix");
    QTest::newRow("the appliance") << QByteArray() << true << true;
    QTest::newRow("HTML page") << QByteArray(
        R"({"respond":{"status":200,"headers":{"Content-Type":"text/html"},"body":"<html>Router</html>"}})")
                               << true << false;
    // Naming a status is not enough; without the version the answer could come from another
    // service's health page.
    QTest::newRow("status without version")
        << QByteArray(R"({"respond":{"status":200,"json":{"status":"ok"}}})") << true << false;
    // NaN is not valid JSON, so the text has to be sent as a raw body: the rule itself is JSON and
    // could not hold it as a value.
    QTest::newRow("bare NaN values") << QByteArray(
        R"({"respond":{"status":200,"body":"{\"status\": NaN, \"version\": \"1\"}"}})")
                                     << true << false;
    // The content alone would pass; the status has to decide.
    QTest::newRow("error status") << QByteArray(
        R"({"respond":{"status":500,"json":{"status":"ok","version":"1"}}})")
                                  << true << false;
    // No fault: the emulator answers as usual, and only the pin is different.
    QTest::newRow("other certificate") << QByteArray() << false << false;
}

void TestSignIn::healthProbe()
{
    QFETCH(QByteArray, fault);
    QFETCH(bool, pinMatches);
    QFETCH(bool, mebrix);
    if (!fault.isEmpty()) {
        QJsonObject rule = QJsonDocument::fromJson(fault).object();
        rule.insert(u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/health"_s } });
        m_emulator.addFault(rule);
    }
    const QString pin = pinMatches ? m_emulator.fingerprint() : QString(64, u'A');
    // The pin stands before the port here, unlike in PinnedConnection. The result is compared
    // directly, so an exception in place of false would fail the row.
    QCOMPARE(run(answersAsMebrix(
                 { u"127.0.0.1"_s, pin, m_emulator.port(), std::nullopt, std::chrono::seconds(5) })),
        mebrix);
}

void TestSignIn::identityOfTheToken()
{
    const QJsonObject identity = QJsonObject { { u"username"_s, u"lukas.becker"_s } };
    const AuthIdentity me = run(fetchAuthIdentity(connectionFor(u"lukas.becker"_s)));
    QCOMPARE(me.username, identity.value(u"username"_s).toString());
    QVERIFY(me.groups.contains(u"admin"_s));
    QVERIFY(!me.rights.isEmpty());
    // Not an identity: the device answered, but not understandably.
    m_emulator.addFault(QJsonObject { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/auth/me"_s } } },
        { u"respond"_s,
            QJsonObject { { u"status"_s, 200 }, { u"json"_s, QJsonObject { { u"name"_s, u"x"_s } } } } } });
    // An answer with "name" but no "username" is an object without an identity. It must surface as
    // a server failure and not as an AuthIdentity with an empty name.
    const auto failure = failureOf<AuthServerException>(fetchAuthIdentity(connectionFor(u"lukas.becker"_s)));
    QVERIFY(failure);
    QCOMPARE(failure->detail(), u"Antwort von /me unverstaendlich."_s);
}

void TestSignIn::passwordChange()
{
    const QString user = u"lukas.becker"_s;
    const QString password = m_emulator.passwordOf(user);
    // Two sign-ins of one user give two sessions. The change runs on the second, which leaves
    // exactly one other session to end.
    const DeviceToken first = run(loginDevice(login(user, password)));
    const DeviceToken second = run(loginDevice(login(user, password)));
    const PinnedConnection c { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
        second.token };
    const PasswordChangeResult result = run(changePassword(c, password, u"Neues-Passwort-2025"_s));
    QCOMPARE(result.otherSessionsEnded, 1); // the first sign-in
    // Both sign-ins were recorded before it, so the change is the last request and not the first.
    const QJsonObject recorded = m_emulator.requests().last().toObject();
    QCOMPARE(recorded.value(u"body"_s).toString().toUtf8(),
        passwordChangeBody(password, u"Neues-Passwort-2025"_s));
    const PinnedConnection old { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(),
        m_emulator.fingerprint(), first.token };
    // The count alone could be wrong; this shows that the first session's token is really refused
    // now.
    QVERIFY(failureOf<AuthTokenRejectedException>(fetchAuthIdentity(old)));

    // An answer without the count reads as 0.
    m_emulator.addFault(
        QJsonObject { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/auth/change-password"_s } } },
            { u"respond"_s, QJsonObject { { u"status"_s, 200 }, { u"json"_s, QJsonObject {} } } } });
    // The first change made "Neues-Passwort-2025" the current password, so it is passed as the old
    // one here.
    QCOMPARE(
        run(changePassword(c, u"Neues-Passwort-2025"_s, u"Noch-ein-Passwort-9"_s)).otherSessionsEnded, 0);
}

void TestSignIn::passwordChangeRefusals()
{
    const QString user = u"anna.schmidt"_s;
    const PinnedConnection c = connectionFor(user);
    const QString password = m_emulator.passwordOf(user);
    // The wrong current password has an exception type of its own, so the caller can tell it from
    // a new password that was turned down.
    QVERIFY(failureOf<AuthCurrentPasswordWrongException>(
        changePassword(c, u"nicht-das-alte"_s, u"Gutes-Passwort-1"_s)));
    const auto rejected = failureOf<AuthPasswordRejectedException>(changePassword(c, password, u"kurz"_s));
    QVERIFY(rejected);
    // "kurz" breaks more than one rule, and the answer must list the problems together, not stop
    // at the first.
    QVERIFY2(rejected->problems().size() >= 2, qPrintable(rejected->problems().join(u" | "_s)));
    // Not found joins the meeting family's wording; other statuses pass unchanged.
    m_emulator.addFault(QJsonObject {
        { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/auth/change-password"_s } } }, { u"count"_s, 1 },
        { u"respond"_s,
            QJsonObject {
                { u"status"_s, 404 }, { u"json"_s, QJsonObject { { u"detail"_s, u"Not Found"_s } } } } } });
    const auto notFound = failureOf<mebrix::meetings::MeetingNotFoundException>(
        changePassword(c, password, u"Gutes-Passwort-1"_s));
    QVERIFY(notFound);
    QCOMPARE(notFound->message(), u"Dieses Meeting gibt es nicht mehr."_s);
    m_emulator.addFault(
        QJsonObject { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/auth/change-password"_s } } },
            { u"respond"_s,
                QJsonObject {
                    { u"status"_s, 500 }, { u"json"_s, QJsonObject { { u"detail"_s, u"kaputt"_s } } } } } });
    const auto other = failureOf<AuthServerException>(changePassword(c, password, u"Gutes-Passwort-1"_s));
    QVERIFY(other);
    // The status has to survive the way through changePassword(), because callers further up may
    // decide by it.
    QCOMPARE(other->statusCode(), 500);
}

QTEST_GUILESS_MAIN(TestSignIn)
#include "test_sign_in.moc"
