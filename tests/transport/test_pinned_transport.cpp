// The pinned transport over real TLS against the appliance emulator: the pin decides alone (proved
// from the server side: not one request byte reaches a server with another certificate), the
// server name travels in SNI and Host, answers and failures map into the AuthException family
// within their time limits, and every request feeds Reachability and the request log.
#include "pairing/sign_in.h"
#include "status/reachability.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "transport/auth_exception.h"
#include "transport/authorized_request.h"
#include "transport/io_request_log.h"
#include "transport/ordered_json_writer.h"
#include "transport/pinned_http_client.h"

#include "transport/json_text.h"

#include <QJsonDocument>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace mebrix::transport;
using mebrix::status::Reachability;
using mebrix::testing::appFailureOf;
using mebrix::testing::Emulator;
using mebrix::testing::failureOf;
using mebrix::testing::run;
using Kind = TransportError::Kind;

// A throwaway certificate authority installed into the system store for the lifetime of the
// object, and a leaf for the emulator's name signed by it.
class TrustedAuthority {
public:
    // Builds the root and the leaf in the temporary directory, then makes the root known to the
    // whole system. Returns true only once the link in /etc/ssl/certs exists; every false return
    // has set the text in error, which must not be null.
    bool create(const QString& name, QString* error)
    {
        if (!m_dir.isValid())
            return fail(error, u"no temp dir"_s);
        const QString d = m_dir.path();
        // waitForFinished() is also false when openssl cannot be started or takes longer than 30
        // seconds, so these cases count as a failed step just like a non-zero exit code. The
        // working directory lets the steps below name their files without a path.
        auto run = [&](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(d);
            p.start(u"openssl"_s, args);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        QFile ext(d + u"/leaf.ext"_s);
        if (!ext.open(QIODevice::WriteOnly))
            return fail(error, u"ext"_s);
        // The name goes into subjectAltName because that is where the name check looks; without it
        // the default socket would refuse the leaf even though its root is trusted.
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage="
                  "serverAuth\n"
                  "subjectAltName=DNS:"
            + name.toUtf8() + ",IP:127.0.0.1\n");
        // Closing flushes the text to disk; the signing step below reads the file from another
        // process.
        ext.close();
        // Three steps that build on each other's files: a self-signed root with its key, a leaf
        // key with a signing request, and the request signed by the root. The || chain stops at
        // the first step that fails, so no later step runs on missing input.
        if (!run({ u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"2"_s,
                u"-subj"_s, u"/CN=Mebrix Test Root CA"_s, u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s,
                u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s,
                u"keyUsage=critical,keyCertSign,cRLSign"_s })
            || !run({ u"req"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-subj"_s, u"/CN="_s + name,
                u"-keyout"_s, u"leaf.key"_s, u"-out"_s, u"leaf.csr"_s })
            || !run({ u"x509"_s, u"-req"_s, u"-in"_s, u"leaf.csr"_s, u"-CA"_s, u"ca.pem"_s, u"-CAkey"_s,
                u"ca.key"_s, u"-CAcreateserial"_s, u"-days"_s, u"2"_s, u"-extfile"_s, u"leaf.ext"_s,
                u"-out"_s, u"leaf.pem"_s }))
            return fail(error, u"openssl failed"_s);
        // Into the system store the way OpenSSL looks certificates up: a hash link in /etc/ssl/certs
        // (what update-ca-certificates makes, without its half-minute rebuild of every link).
        QProcess hash;
        hash.start(u"openssl"_s, { u"x509"_s, u"-hash"_s, u"-noout"_s, u"-in"_s, d + u"/ca.pem"_s });
        if (!hash.waitForFinished(10000) || hash.exitCode() != 0)
            return fail(error, u"openssl -hash failed"_s);
        const QString stem
            = u"/etc/ssl/certs/"_s + QString::fromLatin1(hash.readAllStandardOutput().trimmed());
        // Certificates whose subjects share a hash are told apart by the number after the dot, so
        // the first free one from 0 to 9 is taken. If the stem with .0 is already there, the link
        // becomes .1 and the existing entry stays untouched. With all ten taken, m_installed stays
        // empty.
        for (int i = 0; i < 10 && m_installed.isEmpty(); ++i) {
            const QString candidate = stem + u'.' + QString::number(i);
            if (!QFileInfo::exists(candidate) && QFile::link(d + u"/ca.pem"_s, candidate))
                m_installed = candidate;
        }
        // fail() runs only when no link was made, and its false becomes the result.
        return !m_installed.isEmpty() || fail(error, u"cannot install the CA (needs root)"_s);
    }
    // Takes out only the link this object made itself. The body runs before the members are
    // destroyed, so the link goes before the directory that holds its target.
    ~TrustedAuthority()
    {
        if (!m_installed.isEmpty())
            QFile::remove(m_installed);
    }
    // Reads a file of the temporary directory by its bare name, such as leaf.pem. A file that
    // cannot be opened gives an empty string, not an error.
    QString read(const QString& file) const
    {
        QFile f(m_dir.path() + u'/' + file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    // Its result is false in every case, so a caller can set the text and return in one
    // expression.
    static bool fail(QString* error, const QString& text)
    {
        *error = text;
        return false;
    }
    // Holds the keys, the certificates and the target of the installed link, so it has to last as
    // long as the link does.
    QTemporaryDir m_dir;
    // Full path of the link in the system store, empty until create() has made one; the destructor
    // goes by this alone.
    QString m_installed;
};

// A socket with Qt's defaults (system trust): what the pinned transport must NOT behave like.
static bool trustedByDefaultSocket(int port, const QString& serverName)
{
    QSslSocket socket;
    // Keeps a proxy configured for the application out of the way, so the socket talks to the
    // loopback port directly.
    socket.setProxy(QNetworkProxy::NoProxy);
    // Watches for certificate complaints during the handshake. An encrypted connection alone is
    // not enough for a true result below; the list must also be empty.
    QSignalSpy errors(&socket, &QSslSocket::sslErrors);
    // The connection goes to the loopback address, while the certificate is checked against
    // serverName and not against the address.
    socket.connectToHostEncrypted(u"127.0.0.1"_s, quint16(port), serverName);
    const bool encrypted = socket.waitForEncrypted(10000);
    socket.abort();
    return encrypted && errors.isEmpty();
}

// Qt Test finds the private slots through the meta object and runs the tests one after another,
// feeding each from its _data slot where there is one. They share one emulator, one request log
// and the Reachability singleton. init() puts the emulator and Reachability back before each run
// but does not touch the log, so log checks must look for text that is specific to their own
// request.
class TestPinnedTransport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void answersOverPinnedTls();
    void bearerAndBodyReachTheAppliance();
    void pinMismatchSendsNothing_data();
    void pinMismatchSendsNothing();
    void serverNameGoesToSniAndHostHeader();
    void missingServerNameIsAHandshakeFailure();
    void answersMapped_data();
    void answersMapped();
    void failuresWithinTimeLimits_data();
    void failuresWithinTimeLimits();
    void gatewayStatusesMarkUnreachable();
    void unreadableAnswersCountByTheirStatus_data();
    void unreadableAnswersCountByTheirStatus();
    void nothingListening();
    void auditPathLoggedWithoutValues();
    void noCredentialInTheLog();
    void eachRequestHasItsOwnConnection();
    void streamedDownload();
    void streamedUpload();
    void ownerMayDropAClientThatWaits();

private:
    DeviceRequest request(
        const QString& path, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    QString logText();
    // Not owned: RequestLog takes the object over in initTestCase(), and this pointer stays only
    // so that logText() can ask for the flush state and the path.
    IoRequestLog* m_log = nullptr;
    // Made by the first row that needs a trusted certificate and reused by the later ones, so the
    // keys are generated and the link is installed once per run.
    std::unique_ptr<TrustedAuthority> m_authority;
    QTemporaryDir m_logDir;
    Emulator m_emulator;
};

// Runs once before all tests. The emulator has to be up first, because request() takes port and
// fingerprint from it.
void TestPinnedTransport::initTestCase()
{
    QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
    auto log = std::make_unique<IoRequestLog>(m_logDir.path());
    // Taken before the move below, which leaves log empty.
    m_log = log.get();
    RequestLog::setInstance(std::move(log));
}

// Qt Test calls this before each test, and for a test with data before each row. Counts such as
// "exactly one request" or "two failures in a row" hold only because records and the Reachability
// state start afresh here.
void TestPinnedTransport::init()
{
    m_emulator.reset();
    m_emulator.clearRecords();
    Reachability::instance().resetForTesting();
}

void TestPinnedTransport::cleanupTestCase()
{
    // Destroying the authority removes its link from the system store, so the test root is trusted
    // no longer than this class runs.
    m_authority.reset();
    m_emulator.stop();
}

// A request to the emulator with its address, port and pin filled in. Token, payload, server name
// and benign statuses are left as they are by default; a test that needs them sets them on the
// returned copy.
DeviceRequest TestPinnedTransport::request(const QString& path, std::chrono::milliseconds timeout) const
{
    DeviceRequest r;
    r.host = u"127.0.0.1"_s;
    r.port = m_emulator.port();
    r.pinnedFingerprint = m_emulator.fingerprint();
    r.path = path;
    r.timeout = timeout;
    return r;
}

// Returns the whole log file as text, or an empty string when there is no path or the file cannot
// be opened. An empty result satisfies any check that something is absent, so such a check is only
// worth something next to one that finds an expected line.
QString TestPinnedTransport::logText()
{
    QElapsedTimer waited;
    waited.start();
    // qWait() keeps the event loop running while it waits, which a plain sleep would not. After
    // ten seconds the file is read as it stands.
    while (m_log->flushing() && waited.elapsed() < 10000)
        QTest::qWait(5); // the flush runs on a worker; wait for it, not for a fixed time
    if (!m_log->path())
        return {};
    QFile file(*m_log->path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void TestPinnedTransport::answersOverPinnedTls()
{
    const QJsonValue health = run(authorizedGet(request(u"/api/v1/health"_s)));
    QCOMPARE(health.toObject().value(u"status"_s).toString(), u"ok"_s);

    const QJsonArray requests = m_emulator.requests(1);
    QCOMPARE(requests.size(), 1);
    const QJsonObject recorded = requests.first().toObject();
    const QJsonObject headers = recorded.value(u"headers"_s).toObject();
    QCOMPARE(recorded.value(u"method"_s).toString(), u"GET"_s);
    QCOMPARE(headers.value(u"accept"_s).toString(), u"application/json"_s);
    // Without a separate server name the Host header carries the address, with the port appended.
    QCOMPARE(headers.value(u"host"_s).toString(), u"127.0.0.1:%1"_s.arg(m_emulator.port()));
    QCOMPARE(headers.value(u"connection"_s).toString(), u"close"_s);
    // The request had no token, so the header must be missing altogether, not sent empty.
    QVERIFY(!headers.contains(u"authorization"_s));
    QVERIFY(Reachability::instance().reachable());
}

void TestPinnedTransport::bearerAndBodyReachTheAppliance()
{
    DeviceRequest r = request(u"/api/v1/auth/change-password"_s);
    r.token = m_emulator.tokenFor(u"anna.schmidt"_s);
    r.payload = JsonObjectWriter().add(u"current_password", u"falsch").add(u"new_password", u"x").toJson();
    QString other;
    const auto failure = failureOf<AuthServerException>(authorizedPost(r), &other);
    // The wrong current password is refused with 403; the request arrived as it was written.
    QVERIFY2(failure, qPrintable(other));
    QCOMPARE(failure->statusCode(), 403);
    const QJsonObject recorded = m_emulator.requests(1).last().toObject();
    // The recorded body is compared with the exact text that was handed over, so a change in key
    // order or spacing on the way would show.
    QCOMPARE(recorded.value(u"body"_s).toString(), QString::fromUtf8(*r.payload));
    const QJsonObject headers = recorded.value(u"headers"_s).toObject();
    QCOMPARE(headers.value(u"authorization"_s).toString(), u"Bearer "_s + *r.token);
    QCOMPARE(headers.value(u"content-type"_s).toString(), u"application/json; charset=utf-8"_s);
    // The length counts the bytes of the encoded payload, not its characters.
    QCOMPARE(headers.value(u"content-length"_s).toString(), QString::number(r.payload->size()));
}

// Three kinds of client crossed with two kinds of foreign certificate. An ordinary trust check
// would refuse the self-signed one too; only the rows with a trusted authority show that the pin
// decides and that system trust cannot overrule it.
void TestPinnedTransport::pinMismatchSendsNothing_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("trustedAuthority");
    QTest::newRow("GET, other self-signed certificate") << u"get"_s << false;
    QTest::newRow("POST with password, other certificate") << u"login"_s << false;
    QTest::newRow("streaming client, other certificate") << u"stream"_s << false;
    QTest::newRow("GET, certificate from a trusted authority") << u"get"_s << true;
    QTest::newRow("POST with password, trusted authority") << u"login"_s << true;
    QTest::newRow("streaming client, trusted authority") << u"stream"_s << true;
}

void TestPinnedTransport::pinMismatchSendsNothing()
{
    QFETCH(QString, client);
    QFETCH(bool, trustedAuthority);
    // Read before the certificate is exchanged below, so it is the fingerprint of the certificate
    // the emulator no longer presents.
    const QString pin = m_emulator.fingerprint();
    const QString password = m_emulator.passwordOf(u"anna.schmidt"_s);
    if (trustedAuthority) {
        // Without root the link in the system store cannot be relied on, so the row is skipped
        // rather than reported as failed.
        if (::geteuid() != 0)
            QSKIP("installing a CA into the system store needs root");
        if (!m_authority) {
            m_authority = std::make_unique<TrustedAuthority>();
            QString error;
            QVERIFY2(m_authority->create(m_emulator.name(), &error), qPrintable(error));
        }
        TrustedAuthority* authority = m_authority.get();
        const QString presented
            = m_emulator.useCertificate(authority->read(u"leaf.pem"_s), authority->read(u"leaf.key"_s));
        // An empty result would differ from the pin as well, so the length is checked along with
        // the inequality.
        QVERIFY(presented.size() == 64 && presented != pin);
        // The setup is meaningful: Qt's default trust accepts this certificate without a word.
        QVERIFY(trustedByDefaultSocket(m_emulator.port(), m_emulator.name()));
    } else {
        QVERIFY(m_emulator.newCertificate() != pin);
    }
    // The probe with the default socket has just opened a connection of its own. Left in the
    // records, it would be mixed with those of the client under test and could satisfy the check
    // for a non-empty list on its own.
    m_emulator.clearRecords();

    if (client == u"get"_s) {
        const auto failure = failureOf<AuthPinMismatchException>(authorizedGet(request(u"/api/v1/health"_s)));
        QVERIFY(failure);
        QVERIFY(!failure->technicalDetail().isEmpty());
    } else if (client == u"login"_s) {
        // The login carries the password in its body, so this row shows that a secret stays on
        // this side when the pin does not match.
        const auto failure
            = failureOf<AuthPinMismatchException>(mebrix::pairing::loginDevice({ u"127.0.0.1"_s, password,
                pin, m_emulator.port(), std::nullopt, std::chrono::seconds(5), u"anna.schmidt"_s }));
        QVERIFY(failure);
    } else {
        // The streaming client sits below the AuthException family: connecting fails with a
        // TransportError, whose kind names the cause.
        auto stream = createPinnedHttpClient(
            u"127.0.0.1"_s, pin, m_emulator.port(), std::nullopt, std::chrono::seconds(5));
        const auto failure = failureOf<TransportError>(stream->connect());
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Kind::PinRejected);
        // Nothing can be written on a connection that never matched the pin.
        QVERIFY_THROWS_EXCEPTION(
            TransportError, stream->send(stream->newRequest("GET", u"/api/v1/health"_s)));
    }

    const QJsonArray connections = m_emulator.connections(1);
    // The loop below passes on an empty array without checking anything. This line makes sure that
    // the server did see a connection, and that the zeros were counted on it.
    QVERIFY(!connections.isEmpty());
    for (const QJsonValue& c : connections) {
        const QJsonObject connection = c.toObject();
        QCOMPARE(connection.value(u"bytes_received"_s).toInteger(), 0);
        QCOMPARE(connection.value(u"requests"_s).toInteger(), 0);
    }
    QVERIFY(m_emulator.requests().isEmpty());
    // The log line for a refused handshake is expected from the two request functions only, not
    // from the bare streaming client.
    if (client != u"stream"_s)
        QVERIFY(logText().contains(u" -> Handschlag abgelehnt "_s));
    QVERIFY(!logText().contains(password));
}

void TestPinnedTransport::serverNameGoesToSniAndHostHeader()
{
    m_emulator.requireSni(m_emulator.name());
    DeviceRequest r = request(u"/api/v1/health"_s);
    r.sniHost = m_emulator.name();
    const QJsonValue health = run(authorizedGet(r));
    QCOMPARE(health.toObject().value(u"status"_s).toString(), u"ok"_s);
    const QJsonObject recorded = m_emulator.requests(1).first().toObject();
    QCOMPARE(recorded.value(u"sni"_s).toString(), m_emulator.name());
    QCOMPARE(recorded.value(u"headers"_s).toObject().value(u"host"_s).toString(),
        u"%1:%2"_s.arg(m_emulator.name()).arg(m_emulator.port()));
    const QJsonObject connection = m_emulator.connections(1).first().toObject();
    QVERIFY2(connection.value(u"peer"_s).toString().startsWith(u"127.0.0.1:"_s),
        qPrintable(connection.value(u"peer"_s).toString()));
}

// The emulator insists on a server name and the request sets none. The refused handshake is
// reported with the same exception type as a wrong certificate, so the TLS alert text in
// technicalDetail() is what tells the two apart.
void TestPinnedTransport::missingServerNameIsAHandshakeFailure()
{
    m_emulator.requireSni(m_emulator.name());
    const auto failure = failureOf<AuthPinMismatchException>(authorizedGet(request(u"/api/v1/health"_s)));
    QVERIFY(failure);
    QVERIFY2(failure->technicalDetail().contains(u"unrecognized name"_s, Qt::CaseInsensitive),
        qPrintable(failure->technicalDetail()));
    QVERIFY(m_emulator.requests().isEmpty());
}

void TestPinnedTransport::answersMapped_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("bearer");
    QTest::addColumn<QByteArray>("fault"); // JSON rule for the path, or empty for the real answer
    QTest::addColumn<QString>("expected"); // exception type, or "value:" + compact JSON ("none" for none)
    QTest::addColumn<QString>("message");

    const QByteArray empty200 = R"({"respond":{"status":200,"body":""}})";
    // The same empty answer is an error here and a valid result in the next row: a login has to
    // bring a token, while other paths may answer with nothing.
    QTest::newRow("empty body on login")
        << QByteArray("POST") << u"/api/v1/auth/login"_s << false << empty200 << u"AuthNotMebrixException"_s
        << u"Unter dieser Adresse antwortet kein Mebrix-Dienst."_s;
    QTest::newRow("empty body elsewhere")
        << QByteArray("GET") << u"/api/v1/health"_s << false << empty200 << u"value:none"_s << QString();
    // A bare NaN is not JSON and is read as null. The quoted "NaN" next to it is an ordinary
    // string and has to survive, so the repair must tell inside from outside a string.
    QTest::newRow("bare NaN repaired")
        << QByteArray("GET") << u"/api/v1/health"_s << false
        << QByteArray(R"({"respond":{"status":200,"body":"{\"status\": NaN, \"version\": \"NaN\"}"}})")
        << u"value:{\"status\":null,\"version\":\"NaN\"}"_s << QString();
    // This row and the next have the same status but different exceptions. A body that is not JSON
    // means that something else answers at the address; a JSON body means the appliance itself has
    // refused.
    QTest::newRow("HTML 404")
        << QByteArray("GET") << u"/api/v1/health"_s << false
        << QByteArray(
               R"({"respond":{"status":404,"headers":{"Content-Type":"text/html"},"body":"<html><body>Not here</body></html>"}})")
        << u"AuthNotMebrixException"_s << u"Unter dieser Adresse antwortet kein Mebrix-Dienst."_s;
    QTest::newRow("JSON 404 of the appliance")
        << QByteArray("GET") << u"/api/v1/gibt-es-nicht"_s << false << QByteArray()
        << u"AuthServerException"_s << u"Unerwartete Antwort der Appliance (HTTP 404): Not Found"_s;
    // A 401 is read by what was sent: without a token it means wrong credentials, with one it
    // means that the stored token is no longer accepted. The next row is the counterpart.
    QTest::newRow("401 without bearer")
        << QByteArray("GET") << u"/api/v1/auth/me"_s << false << QByteArray()
        << u"AuthInvalidCredentialsException"_s
        << u"Anmeldung fehlgeschlagen: Nutzername oder Passwort stimmt nicht."_s;
    QTest::newRow("401 with bearer") << QByteArray("GET") << u"/api/v1/auth/me"_s << true << QByteArray()
                                     << u"AuthTokenRejectedException"_s
                                     << u"Die Appliance hat den gespeicherten Token abgelehnt."_s;
    // The code inside detail, not the status 403 alone, selects this exception. The message is the
    // client's own text; the "aus" sent by the server does not appear in it.
    QTest::newRow("account disabled")
        << QByteArray("GET") << u"/api/v1/auth/me"_s << true
        << QByteArray(
               R"({"respond":{"status":403,"json":{"detail":{"code":"account_disabled","message":"aus"}}}})")
        << u"AuthAccountDisabledException"_s << u"Das Konto ist gesperrt."_s;
    // A body without a usable detail becomes the detail, cut to 200 characters and "…".
    const QByteArray longBody = R"({"error":")" + QByteArray(250, 'd') + R"("})";
    // The body has no detail key, so its raw text is used. It is 10 characters of {"error":"
    // followed by 250 d and 2 closing characters, 262 in all; the cut at 200 keeps the opening and
    // 190 d. The quotes are escaped because the body sits inside a JSON string of the rule.
    QTest::newRow("250-character detail") << QByteArray("GET") << u"/api/v1/health"_s << false
                                          << QByteArray(R"({"respond":{"status":500,"body":")"
                                                 + QByteArray(longBody).replace('"', "\\\"") + R"("}})")
                                          << u"AuthServerException"_s
                                          << u"Unerwartete Antwort der Appliance (HTTP 500): "_s
            + QString::fromUtf8(longBody.left(200)) + u"…"_s;
    // Sent as base64 because the rule is JSON text itself and could not carry bytes that are not
    // UTF-8.
    QTest::newRow("invalid UTF-8") << QByteArray("GET") << u"/api/v1/health"_s << false
                                   << QByteArray(R"({"respond":{"status":200,"body_base64":"eyJhIjoi/yJ9"}})")
                                   << u"AuthNotMebrixException"_s
                                   << u"Unter dieser Adresse antwortet kein Mebrix-Dienst."_s;
    QTest::newRow("oversized headers")
        << QByteArray("GET") << u"/api/v1/health"_s << false << QByteArray(R"({"header_filler":200000})")
        << u"AuthNotMebrixException"_s << u"Unter dieser Adresse antwortet kein Mebrix-Dienst."_s;
}

void TestPinnedTransport::answersMapped()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(bool, bearer);
    QFETCH(QByteArray, fault);
    QFETCH(QString, expected);
    QFETCH(QString, message);
    if (!fault.isEmpty()) {
        QJsonObject rule = QJsonDocument::fromJson(fault).object();
        // Malformed JSON parses to an empty object. Without this check a typo in a row would go on
        // without the fault it is meant to set.
        QVERIFY(!rule.isEmpty());
        rule.insert(u"match"_s, QJsonObject { { u"path"_s, path } });
        QVERIFY(!m_emulator.addFault(rule).isEmpty());
    }
    DeviceRequest r = request(path);
    // With no fault the real answer is wanted, so the token is spoiled to make the emulator refuse
    // it. With a fault the answer is scripted and the token stays valid.
    if (bearer)
        r.token = m_emulator.tokenFor(u"anna.schmidt"_s) + (fault.isEmpty() ? u"-verdorben"_s : QString());
    if (method == "POST")
        r.payload = mebrix::pairing::loginBody(u"anna.schmidt"_s, u"x"_s);
    try {
        const QJsonValue value = run(pinnedRequest(method, r));
        // Reached only when nothing was thrown; a row that names an exception type fails here.
        QVERIFY2(expected.startsWith(u"value:"_s), "no exception");
        // An undefined value, meaning no content, is kept apart from a JSON null, which would be
        // encoded as "null".
        const QString json
            = value.isUndefined() ? u"none"_s : QString::fromUtf8(JsonObjectWriter::encodeValue(value));
        QCOMPARE(u"value:"_s + json, expected);
    } catch (const AuthException& e) {
        // In a row that expects a value, the type name cannot equal the "value:" text, so an
        // unexpected exception fails here too.
        QCOMPARE(e.typeName(), expected);
        QCOMPARE(e.message(), message);
    }
    // Exactly one request in every row: no kind of answer may lead to a silent retry.
    QCOMPARE(m_emulator.requests().size(), 1);
}

void TestPinnedTransport::failuresWithinTimeLimits_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<bool>("connectionFault");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged");

    // The one second in the text is the limit the test passes to request(); the two have to be
    // changed together.
    const QString timeout = u"Die Appliance war nicht erreichbar: Zeitueberschreitung nach 1s"_s;
    const QString broken = u"Die Appliance war nicht erreichbar: Verbindung abgerissen"_s;
    const QString pinText = u"Verbindung abgelehnt: das Zertifikat passt nicht zum gepinnten Fingerprint."_s;
    QTest::newRow("head too late") << QByteArray(R"({"delay":{"headers":3}})") << false
                                   << u"AuthNetworkException"_s << timeout
                                   << u"Zeitueberschreitung nach 1s"_s;
    QTest::newRow("body hangs") << QByteArray(R"({"delay":{"body":"hang"}})") << false
                                << u"AuthNetworkException"_s << timeout << u"Zeitueberschreitung nach 1s"_s;
    // Data keeps trickling in here. The expected timeout shows that the limit covers the reading
    // of the whole body, not just the silence between two pieces.
    QTest::newRow("body never ends") << QByteArray(R"({"never_end":true,"trickle":0.1})") << false
                                     << u"AuthNetworkException"_s << timeout
                                     << u"Zeitueberschreitung nach 1s"_s;
    QTest::newRow("truncated body") << QByteArray(R"({"truncate_after":10})") << false
                                    << u"AuthNetworkException"_s << broken << u"Verbindung abgerissen"_s;
    QTest::newRow("dropped before answer")
        << QByteArray(R"({"drop":"before_response"})") << false << u"AuthNetworkException"_s << broken
        << u"Verbindung abgerissen"_s;
    QTest::newRow("reset after head") << QByteArray(R"({"drop":"after_headers","reset":true})") << false
                                      << u"AuthNetworkException"_s << broken << u"Verbindung abgerissen"_s;
    // A handshake that runs out of time is a network failure, whereas in the next two rows one
    // that breaks off or gets something other than TLS counts as a refused connection.
    QTest::newRow("handshake hangs") << QByteArray(R"({"phase":"handshake","delay":"hang"})") << true
                                     << u"AuthNetworkException"_s << timeout
                                     << u"Zeitueberschreitung nach 1s"_s;
    QTest::newRow("closed before handshake")
        << QByteArray(R"({"phase":"accept","drop":true})") << true << u"AuthPinMismatchException"_s << pinText
        << u"Handschlag abgelehnt"_s;
    QTest::newRow("plain HTTP instead of TLS")
        << QByteArray(R"({"phase":"handshake","raw":"HTTP/1.1 400 Bad Request\r\n\r\n"})") << true
        << u"AuthPinMismatchException"_s << pinText << u"Handschlag abgelehnt"_s;
}

void TestPinnedTransport::failuresWithinTimeLimits()
{
    QFETCH(QByteArray, fault);
    QFETCH(bool, connectionFault);
    QFETCH(QString, expected);
    QFETCH(QString, message);
    QFETCH(QString, logged);
    QJsonObject rule = QJsonDocument::fromJson(fault).object();
    QVERIFY(!rule.isEmpty());
    // A connection fault strikes before any request has been read, so there is no path to match it
    // by; the other rules are bound to the health path.
    if (connectionFault) {
        QVERIFY(!m_emulator.addConnectionFault(rule).isEmpty());
    } else {
        rule.insert(u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/health"_s } });
        QVERIFY(!m_emulator.addFault(rule).isEmpty());
    }
    const int failuresBefore = Reachability::instance().consecutiveFailures();
    // The bound of 3500 ms checked below is three steps of one second each plus half a second of
    // slack.
    QElapsedTimer stopwatch;
    stopwatch.start();
    try {
        run(authorizedGet(request(u"/api/v1/health?probe=1"_s, std::chrono::seconds(1))));
        QFAIL("no exception");
    } catch (const AuthException& e) {
        QCOMPARE(e.typeName(), expected);
        QCOMPARE(e.message(), message);
    }
    // Each step has its own limit: a failing request takes at most about three of them.
    QVERIFY2(stopwatch.elapsed() < 3500, qPrintable(QString::number(stopwatch.elapsed())));
    const bool network = expected == u"AuthNetworkException"_s;
    // Only a network failure raises the count. A refused handshake leaves it alone, because
    // something did answer at the address.
    QCOMPARE(Reachability::instance().consecutiveFailures(), failuresBefore + (network ? 1 : 0));
    // The request went out with ?probe=1, but the log keeps only the name of the parameter. The
    // space at the end makes sure the logged result stops there.
    QVERIFY2(logText().contains(u"GET /api/v1/health?probe -> "_s + logged + u' '), qPrintable(logText()));
}

void TestPinnedTransport::gatewayStatusesMarkUnreachable()
{
    // Counts changes, not failures: two failed requests must produce a single signal.
    QSignalSpy changed(&Reachability::instance(), &Reachability::reachableChanged);
    // The count of 2 uses the rule up after two requests, so the third one below gets the real
    // answer, and that single answer makes the device reachable again.
    m_emulator.addFault(
        QJsonObject { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/health"_s } } }, { u"count"_s, 2 },
            { u"respond"_s,
                QJsonObject {
                    { u"status"_s, 503 }, { u"json"_s, QJsonObject { { u"detail"_s, u"busy"_s } } } } } });
    for (int i = 0; i < 2; ++i) {
        const auto failure = failureOf<AuthServerException>(authorizedGet(request(u"/api/v1/health"_s)));
        QVERIFY(failure);
        QCOMPARE(failure->statusCode(), 503);
    }
    QVERIFY(!Reachability::instance().reachable()); // an answer arrived, yet the device counts as away
    QCOMPARE(changed.count(), 1);
    QCOMPARE(
        run(authorizedGet(request(u"/api/v1/health"_s))).toObject().value(u"status"_s).toString(), u"ok"_s);
    QVERIFY(Reachability::instance().reachable());
}

void TestPinnedTransport::unreadableAnswersCountByTheirStatus_data()
{
    // The status line arrived, the body did not make it: a gateway status still means the device
    // is away, any other status still means it answered.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("reachable");
    // Announced as chunked, but the bytes are no chunk: the body cannot be read.
    const QByteArray badChunks = R"({"never_end":true,"truncate_after":12})";
    // Shorter than its Content-Length, then the connection ends.
    const QByteArray truncated = R"({"truncate_after":5})";
    // Complete, but not UTF-8.
    const QByteArray notUtf8 = R"({"respond_body_base64":"/v97fQ=="})";
    for (const int status : { 502, 503, 504 }) {
        QTest::addRow("%d, malformed chunks", status)
            << status << badChunks << u"AuthNotMebrixException"_s << false;
        QTest::addRow("%d, truncated", status) << status << truncated << u"AuthNetworkException"_s << false;
        QTest::addRow("%d, not UTF-8", status) << status << notUtf8 << u"AuthNotMebrixException"_s << false;
    }
    // The counterparts to the rows above: equally unreadable bodies and the same exception, but
    // statuses that do not come from a gateway, so the device still counts as reachable.
    QTest::newRow("500, malformed chunks") << 500 << badChunks << u"AuthNotMebrixException"_s << true;
    QTest::newRow("404, not UTF-8") << 404 << notUtf8 << u"AuthNotMebrixException"_s << true;
}

void TestPinnedTransport::unreadableAnswersCountByTheirStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QFETCH(bool, reachable);
    QJsonObject rule = QJsonDocument::fromJson(body).object();
    QJsonObject respond { { u"status"_s, status } };
    // respond_body_base64 is a key of this test's rows only. take() removes it from the rule while
    // reading it, so the emulator sees the bytes only under respond. Rows without it get a JSON
    // detail as the body that is then damaged.
    if (rule.contains(u"respond_body_base64"_s))
        respond.insert(u"body_base64"_s, rule.take(u"respond_body_base64"_s));
    else
        respond.insert(u"json"_s, QJsonObject { { u"detail"_s, u"Gateway antwortet nicht"_s } });
    rule.insert(u"respond"_s, respond);
    rule.insert(u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/health"_s } });
    // Has to match the two rounds of the loop below, so that both requests meet the fault.
    rule.insert(u"count"_s, 2);
    QVERIFY(!m_emulator.addFault(rule).isEmpty());
    for (int i = 0; i < 2; ++i) {
        QString other;
        // The expected type differs from row to row, so the failure is caught whatever its type
        // and compared by name.
        const auto failure = appFailureOf(authorizedGet(request(u"/api/v1/health"_s)), &other);
        QVERIFY2(failure, qPrintable(other));
        QCOMPARE(failure->type, expected);
    }
    QCOMPARE(Reachability::instance().reachable(), reachable);
    // A readable status resets the count even though the call failed, hence 0; a gateway status
    // adds one per round, hence 2.
    QCOMPARE(Reachability::instance().consecutiveFailures(), reachable ? 0 : 2);
}

void TestPinnedTransport::nothingListening()
{
    // Listening without a given port lets the system pick a free one. Once the server is closed
    // nobody answers there, and the connection is refused.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    DeviceRequest r = request(u"/api/v1/health"_s);
    r.port = port;
    // Two rounds, as in the gateway test, bring the device to unreachable.
    for (int i = 0; i < 2; ++i) {
        const auto failure = failureOf<AuthNetworkException>(authorizedGet(r));
        QVERIFY(failure);
        QCOMPARE(failure->message(), u"Die Appliance war nicht erreichbar: Verbindung abgerissen"_s);
    }
    QVERIFY(!Reachability::instance().reachable());
}

void TestPinnedTransport::auditPathLoggedWithoutValues()
{
    m_emulator.addFault(QJsonObject { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/admin/audit"_s } } },
        { u"respond"_s,
            QJsonObject {
                { u"status"_s, 404 }, { u"json"_s, QJsonObject { { u"detail"_s, u"nope"_s } } } } } });
    DeviceRequest r = request(u"/api/v1/admin/audit?limit=50&offset=0"_s);
    // A status listed as benign still ends in an exception for the caller; it only changes the log
    // line, which then carries "(erwartet)".
    r.benignStatuses = { 404 };
    QVERIFY(failureOf<AuthServerException>(authorizedGet(r)));
    // The server gets the query in full; the values are left out of the log only.
    QCOMPARE(m_emulator.requests(1).first().toObject().value(u"query"_s).toString(), u"limit=50&offset=0"_s);
    const QString log = logText();
    QVERIFY2(
        log.contains(u" GET /api/v1/admin/audit?limit&offset -> HTTP 404 (erwartet) "_s), qPrintable(log));
    QVERIFY(!log.contains(u"limit=50"_s));
}

void TestPinnedTransport::noCredentialInTheLog()
{
    const QString password = m_emulator.passwordOf(u"anna.schmidt"_s);
    const QString token = m_emulator.tokenFor(u"anna.schmidt"_s);
    m_emulator.addFault(
        QJsonObject { { u"respond"_s, QJsonObject { { u"status"_s, 500 }, { u"body"_s, u"<html>"_s } } } });
    // The token is put into the query and the Authorization header and the password into the body,
    // so each place a request can carry a secret is covered at once.
    DeviceRequest r = request(u"/api/v1/auth/login?token="_s + token);
    r.token = token;
    r.payload = mebrix::pairing::loginBody(u"anna.schmidt"_s, password);
    QVERIFY(failureOf<AuthNotMebrixException>(authorizedPost(r)));
    const QString log = logText();
    // Proves first that the request was logged at all; otherwise the two checks for absence would
    // also pass on an empty log.
    QVERIFY(log.contains(u"POST /api/v1/auth/login?token -> HTTP 500 "_s));
    QVERIFY(!log.contains(token));
    QVERIFY(!log.contains(password));
}

// Three requests in a row must show up as three connections, each with one request and closed
// afterwards. This goes with the "Connection: close" header.
void TestPinnedTransport::eachRequestHasItsOwnConnection()
{
    for (int i = 0; i < 3; ++i)
        run(authorizedGet(request(u"/api/v1/health"_s)));
    const QJsonArray connections = m_emulator.connections(3);
    QCOMPARE(connections.size(), 3);
    for (const QJsonValue& c : connections) {
        QCOMPARE(c.toObject().value(u"requests"_s).toInteger(), 1);
        QVERIFY(c.toObject().value(u"closed"_s).toBool());
    }
}

void TestPinnedTransport::streamedDownload()
{
    // 8 MiB and 123 bytes, 8388731 in all, so that the body does not end on a round block size.
    const qint64 size = 8 * 1024 * 1024 + 123;
    auto client = createPinnedHttpClient(u"127.0.0.1"_s, m_emulator.fingerprint(), m_emulator.port(),
        m_emulator.name(), std::chrono::seconds(5));
    run(client->connect());
    client->send(client->newRequest("GET", u"/api/v1/test/blob?bytes=%1"_s.arg(size)));
    // One point in time for the head and all chunks together; it does not start anew with each
    // read.
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    const HttpResponseHead head = run(client->response(deadline));
    QCOMPARE(head.status, 200);
    QCOMPARE(head.contentLength().value_or(-1), size);
    qint64 received = 0;
    int chunks = 0;
    bool patternHolds = true;
    // An empty optional marks the end of the body. Chunks themselves must never be empty, so a
    // caller need not treat an empty one as a second kind of end.
    while (auto chunk = run(client->readChunk(deadline))) {
        QVERIFY(!chunk->isEmpty());
        // Byte n of the blob has the value n % 256. Every 997th byte of a chunk is checked, with
        // received as the offset of its first byte: for received = 1000 and i = 997 the byte is
        // number 1997 and must be 205. So received may only be raised after this loop.
        for (qsizetype i = 0; i < chunk->size(); i += 997)
            patternHolds &= static_cast<unsigned char>(chunk->at(i)) == (received + i) % 256;
        received += chunk->size();
        ++chunks;
    }
    QCOMPARE(received, size);
    QVERIFY(patternHolds);
    QVERIFY2(chunks > 1, "the body arrives in pieces, not as one buffer");
    QVERIFY(!run(client->readChunk(deadline)).has_value()); // stays at the end
}

void TestPinnedTransport::streamedUpload()
{
    // A body written piece by piece behind a Content-Length, the way uploads stream files.
    const QString password = m_emulator.passwordOf(u"anna.schmidt"_s);
    const QByteArray body = mebrix::pairing::loginBody(u"anna.schmidt"_s, password);
    auto client = createPinnedHttpClient(
        u"127.0.0.1"_s, m_emulator.fingerprint(), m_emulator.port(), std::nullopt, std::chrono::seconds(5));
    run(client->connect());
    HttpRequestHead head = client->newRequest("POST", u"/api/v1/auth/login"_s);
    head.setHeader("Content-Type", QByteArrayView("application/json"));
    // Announces the full size up front; the pieces written below have to add up to exactly this
    // number.
    head.setHeader("Content-Length", QByteArrayView(QByteArray::number(body.size())));
    client->send(head);
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    // mid() shortens the last piece by itself: a body of 50 bytes goes out as seven pieces of 7
    // and one of 1. The head has to be sent before the first piece, and the response is read only
    // after the last.
    for (qsizetype i = 0; i < body.size(); i += 7)
        run(client->writeBody(body.mid(i, 7), deadline));
    QCOMPARE(run(client->response(deadline)).status, 200);
    // An answer that is not JSON becomes a null value, so the token check below fails cleanly
    // instead of reading an empty optional.
    const QJsonValue answer = decodeJsonText(run(client->readAll(deadline))).value_or(QJsonValue());
    QVERIFY(!answer.toObject().value(u"token"_s).toString().isEmpty());
    QCOMPARE(m_emulator.requests(1).last().toObject().value(u"body"_s).toString(), QString::fromUtf8(body));
}

void TestPinnedTransport::ownerMayDropAClientThatWaits()
{
    // The live transcript reads without a deadline and is stopped by dropping its client.
    m_emulator.addFault(QJsonObject { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/health"_s } } },
        { u"never_end"_s, true }, { u"trickle"_s, 0.05 } });
    auto client = createPinnedHttpClient(
        u"127.0.0.1"_s, m_emulator.fingerprint(), m_emulator.port(), std::nullopt, std::chrono::seconds(5));
    run(client->connect());
    client->send(client->newRequest("GET", u"/api/v1/health"_s));
    int chunks = 0;
    bool done = false;
    std::optional<TransportError> failure;
    // The coroutine works on the locals through the references held in the closure, so reader,
    // client and the counters must stay alive until done is set.
    auto reader = [&]() -> QCoro::Task<> {
        try {
            while (co_await client->readChunk(QDeadlineTimer(QDeadlineTimer::Forever)))
                ++chunks;
        } catch (const TransportError& e) {
            failure = e;
        }
        done = true;
    };
    auto task = reader();
    // Running the event loop here is what resumes the reader. Three chunks prove that it is in the
    // middle of the body and has gone back to waiting.
    QTRY_VERIFY(chunks >= 3); // the trickle keeps coming
    QVERIFY(!done);
    // Destroys the client while readChunk() is suspended inside it. The wait must end with an
    // exception: a normal return would send the loop on to use a client that is gone, and no
    // return at all would leave the task hanging.
    client.reset();
    QTRY_VERIFY(done);
    QVERIFY(failure);
    // Closed tells the owner's own stop apart from a broken connection or a timeout.
    QCOMPARE(failure->kind(), Kind::Closed);
}

// Provides a main() with an event loop but no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPinnedTransport)
#include "test_pinned_transport.moc"
