// The certificate probe against real TLS servers: it learns the fingerprint and name without
// sending a byte, and names the likely cause of each way it fails within its one time limit.
#include "pairing/fingerprint_probe.h"
#include "pairing/fingerprint_probe_exception.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::pairing;
using mebrix::testing::Emulator;
using mebrix::testing::failureOf;
using mebrix::testing::run;

// All tests share one emulator, started once, and each test sets up the server behaviour it needs
// on it.
class TestFingerprintProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void learnsFingerprintWithoutSendingAnything();
    void learnsCertificateName();
    void followsACertificateChange();
    void handshakeThatNeverCompletes();
    void plainHttpPort();
    void sniAbort_data();
    void sniAbort();
    void nothingListening();
    void nameProbeNeverThrows();

private:
    Emulator m_emulator;
};

// If this check fails, Qt Test runs none of the tests, so they can rely on a running server.
void TestFingerprintProbe::initTestCase()
{
    QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
}

// Runs before each test and each data row. Tests that read connections or requests depend on the
// clearing to see their own records and not those of an earlier test.
void TestFingerprintProbe::init()
{
    m_emulator.reset();
    m_emulator.clearRecords();
}

void TestFingerprintProbe::learnsFingerprintWithoutSendingAnything()
{
    const QString fingerprint = run(fetchServerFingerprint(u"127.0.0.1"_s, m_emulator.port()));
    QCOMPARE(fingerprint, m_emulator.fingerprint());
    const QJsonObject connection = m_emulator.connections(1).first().toObject();
    // The handshake itself needs bytes from the client, so this count of 0 can only concern what
    // follows it.
    QCOMPARE(connection.value(u"bytes_received"_s).toInteger(), 0);
    QCOMPARE(connection.value(u"sni"_s).toString(), QString()); // an IP host without server name sends none
    QVERIFY(m_emulator.requests().isEmpty());
}

// The address stays an IP while the server name is passed separately. The name has to show up
// twice: as the SNI the server saw and as the name read from its certificate.
void TestFingerprintProbe::learnsCertificateName()
{
    QCOMPARE(run(fetchServerCertificateName(u"127.0.0.1"_s, m_emulator.port(), m_emulator.name()))
                 .value_or(u"-"_s),
        m_emulator.name());
    QCOMPARE(m_emulator.connections(1).first().toObject().value(u"sni"_s).toString(), m_emulator.name());
}

// Both probes run after the change, so a result remembered from the earlier certificate would fail
// here.
void TestFingerprintProbe::followsACertificateChange()
{
    const QString renewed = m_emulator.newCertificate(u"anderer-name"_s);
    QCOMPARE(run(fetchServerFingerprint(u"127.0.0.1"_s, m_emulator.port())), renewed);
    QCOMPARE(run(fetchServerCertificateName(u"127.0.0.1"_s, m_emulator.port())).value_or(u"-"_s),
        u"anderer-name"_s);
}

// The connection is accepted but the handshake hangs, so only the probe's own limit of 1000 ms can
// end the wait.
void TestFingerprintProbe::handshakeThatNeverCompletes()
{
    m_emulator.addConnectionFault(QJsonObject { { u"phase"_s, u"handshake"_s }, { u"delay"_s, u"hang"_s } });
    QElapsedTimer stopwatch;
    stopwatch.start();
    const auto failure = failureOf<FingerprintTimeoutException>(fetchServerFingerprint(
        u"127.0.0.1"_s, m_emulator.port(), std::nullopt, std::chrono::milliseconds(1000)));
    // A failed QVERIFY leaves the test, so the lines below never dereference an empty result.
    QVERIFY(failure);
    QCOMPARE(failure->message(),
        u"Keine Antwort von 127.0.0.1:%1 innerhalb von 1000 ms."_s.arg(m_emulator.port()));
    // The lower bound shows that the probe really waited, with 100 ms of tolerance for timers; the
    // upper bound leaves room for a slow machine.
    QVERIFY(stopwatch.elapsed() >= 900);
    QVERIFY2(stopwatch.elapsed() < 2500, qPrintable(QString::number(stopwatch.elapsed())));
}

void TestFingerprintProbe::plainHttpPort()
{
    // A web server that answers the ClientHello with a plain HTTP error and hangs up.
    m_emulator.addConnectionFault(QJsonObject { { u"phase"_s, u"handshake"_s },
        { u"raw"_s, u"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"_s } });
    // Kept in a local because the address is needed both for the call and for the expected text.
    const int port = m_emulator.port();
    const auto failure
        = failureOf<FingerprintHandshakeException>(fetchServerFingerprint(u"127.0.0.1"_s, port));
    QVERIFY(failure);
    // The reason after the colon comes from the TLS side and may vary, so only the fixed start is
    // compared.
    QVERIFY2(failure->message().startsWith(u"TLS-Handshake mit 127.0.0.1:%1 fehlgeschlagen: "_s.arg(port)),
        qPrintable(failure->message()));
    QVERIFY(failure->hint().startsWith(u"Spricht der Port ueberhaupt TLS?"_s));
}

void TestFingerprintProbe::sniAbort_data()
{
    QTest::addColumn<QString>("alert");
    QTest::addColumn<bool>("withOtherName");
    QTest::newRow("unrecognized_name, no server name") << QString() << false;
    QTest::newRow("unrecognized_name, foreign name") << QString() << true;
    QTest::newRow("internal_error, no server name") << u"internal_error"_s << false;
}

// The server insists on its own name, and the probe offers none or a foreign one. Both must end as
// a handshake failure with the SNI hint; the closing check then proves that the name alone made
// the difference.
void TestFingerprintProbe::sniAbort()
{
    QFETCH(QString, alert);
    QFETCH(bool, withOtherName);
    m_emulator.requireSni(m_emulator.name(), alert);
    // Wrapping the name in std::optional gives both branches a common type with std::nullopt.
    const auto failure = failureOf<FingerprintHandshakeException>(fetchServerFingerprint(
        u"127.0.0.1"_s, m_emulator.port(), withOtherName ? std::optional(u"fremd.example"_s) : std::nullopt));
    QVERIFY(failure);
    // On failure the raw detail is printed, since the hint is derived from it.
    QVERIFY2(failure->hint().startsWith(u"Das ist die SNI-Falle"_s), qPrintable(failure->detail()));
    // With the right name the same server answers.
    QCOMPARE(run(fetchServerFingerprint(u"127.0.0.1"_s, m_emulator.port(), m_emulator.name())),
        m_emulator.fingerprint());
}

// Listening briefly and closing again yields a port that was free a moment ago, so connecting to
// it is refused.
void TestFingerprintProbe::nothingListening()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Read before close(), because serverPort() returns 0 once the server no longer listens.
    const quint16 port = server.serverPort();
    server.close();
    const auto failure
        = failureOf<FingerprintUnreachableException>(fetchServerFingerprint(u"127.0.0.1"_s, port));
    QVERIFY(failure);
    QVERIFY2(failure->detail().contains(u"refused"_s, Qt::CaseInsensitive), qPrintable(failure->detail()));
    // Built from the failure's own detail, so the exact wording of the system error does not
    // matter.
    QCOMPARE(failure->message(), u"Keine Verbindung zu 127.0.0.1:%1: "_s.arg(port) + failure->detail());
}

// Repeats two situations in which the fingerprint probe throws, a refused connection and a plain
// HTTP answer. The name probe has to report both as an empty optional; an exception would fail the
// test.
void TestFingerprintProbe::nameProbeNeverThrows()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    QVERIFY(!run(fetchServerCertificateName(u"127.0.0.1"_s, port)).has_value());
    m_emulator.addConnectionFault(
        QJsonObject { { u"phase"_s, u"handshake"_s }, { u"raw"_s, u"HTTP/1.1 400 Bad Request\r\n\r\n"_s } });
    QVERIFY(!run(fetchServerCertificateName(u"127.0.0.1"_s, m_emulator.port())).has_value());
}

QTEST_GUILESS_MAIN(TestFingerprintProbe)
#include "test_fingerprint_probe.moc"
