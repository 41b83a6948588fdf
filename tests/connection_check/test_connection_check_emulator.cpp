// The connection check against the real appliance emulator over TLS: one run per stage outcome,
// set up through the emulator's control interface, with the real pairing service and trust store.
#include "support/coro_test.h"
#include "support/emulator.h"

#include "connection_check/connection_check.h"
#include "pairing/pairing_service.h"
#include "pairing/peer_identity.h"
#include "settings/key_value_store.h"
#include "transport/io_request_log.h"
#include "transport/request_log.h"
#include "trust/secure_trust_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::connection_check;
using mebrix::discovery::AppliancePeer;
using mebrix::pairing::FingerprintCheckStatus;
using mebrix::pairing::PairingService;
using mebrix::testing::Emulator;
using mebrix::testing::run;

namespace {

// pairAndSignIn logs this account in, and the token and account setups name the same one, so they
// hit the very session the check uses.
const QString user = u"anna.schmidt"_s;
// The "all ok" row expects this name as the services detail without any setup, so it has to match
// the default model of a freshly reset emulator. The two model setups also list it as the one
// installed model.
const QString demoModel = u"llama3.1:8b-instruct-q4"_s;

// Flattens a report to one string, so a failed comparison prints the whole outcome. A problem is
// appended just when one is set: services, failed and modelMissing give
// "services/failed/modelMissing", while a passed stage ends at "services/ok". Duration and detail
// are left out and need checks of their own.
QString describe(const ConnectionReport& report)
{
    QStringList parts;
    for (const StageOutcome& o : report)
        parts.append(toString(o.stage) + u'/' + toString(o.state)
            + (o.problem ? u'/' + toString(*o.problem) : QString()));
    return parts.join(u", "_s);
}

} // namespace

// One emulator serves the whole run, while init() gives every row a new pairing service. A test
// first pairs and signs in through that service, then disturbs the emulator over its control
// interface, and last runs the check and compares the flattened report.
class TestConnectionCheckEmulator : public QObject {
    Q_OBJECT

    Emulator m_emulator;
    QTemporaryDir m_logDir;
    // Empty until init() fills it. Each emplace destroys the service of the previous row, so no
    // test may keep a reference to it across rows.
    std::optional<PairingService> m_service;

    // Port, host and fingerprint are read from the emulator at the time of the call, so it has to
    // be running already. The peer returned here is not pinned, which is what the "not pinned" row
    // needs.
    AppliancePeer discoveredPeer() const
    {
        return AppliancePeer { u"mebrix-demo._mebrix._tcp.local"_s, u"mebrix-demo.local"_s, m_emulator.port(),
            { m_emulator.host() },
            { { u"name"_s, u"mebrix-demo"_s }, { u"device"_s, u"mebrix-demo"_s },
                { u"fp"_s, m_emulator.fingerprint() } } };
    }

    // Pins the device the way onboarding does and signs in.
    AppliancePeer pairAndSignIn()
    {
        AppliancePeer peer = discoveredPeer();
        const auto check = run(m_service->checkFingerprint(peer));
        // Pinning goes ahead just for a verified fingerprint. Any other status gives back an empty
        // peer, which a caller can tell by its empty host.
        if (check.status != FingerprintCheckStatus::verified)
            return {};
        // From here on the peer is the one peerFor builds from the pinning result. Login and the
        // later check both use it in place of the discovered one.
        peer = mebrix::pairing::peerFor(peer, run(m_service->pinFingerprint(peer, check.presented)));
        run(m_service->login(peer, user, m_emulator.passwordOf(user)));
        return peer;
    }

    // Runs the check to its end and returns the final report. With a list given, each progress
    // report is appended in the order it came in; with null, progress is dropped.
    ConnectionReport check(const AppliancePeer& peer, QList<ConnectionReport>* reports = nullptr)
    {
        auto progress = [reports](const ConnectionReport& reported) {
            if (reports)
                reports->append(reported);
        };
        return run(runConnectionCheck(progress, *m_service, peer));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Sends standard path lookups to Qt's test locations, so the run does not touch the files
        // of the user's own installation.
        QStandardPaths::setTestModeEnabled(true);
        mebrix::transport::RequestLog::setInstance(
            std::make_unique<mebrix::transport::IoRequestLog>(m_logDir.path()));
        // A failure here makes Qt Test skip all test functions, so none of them has to check again
        // that the emulator is up.
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
    }

    // Qt Test calls this before each data row as well as each plain test. Rows cut the power,
    // revoke tokens or disable the account, so without the reset one row would decide the result
    // of the next. The new in-memory store likewise starts without pins or sessions.
    void init()
    {
        m_emulator.reset();
        m_service.emplace(std::make_shared<mebrix::trust::SecureTrustStore>(
            std::make_shared<mebrix::settings::InMemoryKeyValueStore>()));
    }

    // The setup column holds a keyword that stageOutcomes() compares literally, and expected uses
    // the format of describe(). A keyword that matches no branch changes nothing, as "none" does,
    // so a misspelt one would run against a healthy device.
    void stageOutcomes_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("detail"); // of the services stage; empty: none

        QTest::newRow("all ok") << u"none"_s << u"reachable/ok, authenticated/ok, services/ok"_s << demoModel;
        // A missing route counts as unsupported rather than failed and carries no problem, so the
        // string has no third part.
        QTest::newRow("no status route")
            << u"status 404"_s << u"reachable/ok, authenticated/ok, services/unsupported"_s << QString();
        QTest::newRow("transcription down")
            << u"transcription down"_s
            << u"reachable/ok, authenticated/ok, services/failed/transcriptionNotReady"_s << QString();
        QTest::newRow("model service down")
            << u"llm down"_s << u"reachable/ok, authenticated/ok, services/failed/modelNotReady"_s
            << QString();
        // The detail names the default model that is absent, not the one the catalogue still
        // lists.
        QTest::newRow("model missing")
            << u"model missing"_s << u"reachable/ok, authenticated/ok, services/failed/modelMissing"_s
            << u"qwen2.5:32b"_s;
        // Signed in a moment ago: a 403 of the status route is the device's fault.
        QTest::newRow("status 403") << u"status 403"_s
                                    << u"reachable/ok, authenticated/ok, services/failed/serverError"_s
                                    << QString();
        // Same status code as the row above; the account_disabled code inside the body alone turns
        // serverError into accountDisabled.
        QTest::newRow("status 403 account_disabled")
            << u"status 403 disabled"_s
            << u"reachable/ok, authenticated/ok, services/failed/accountDisabled"_s << QString();
        QTest::newRow("status not JSON object")
            << u"status array"_s << u"reachable/ok, authenticated/ok, services/failed/serverError"_s
            << QString();
        // A failure in the middle stage leaves the earlier result standing and marks just the
        // later stage as skipped.
        QTest::newRow("session expired")
            << u"tokens revoked"_s << u"reachable/ok, authenticated/failed/sessionExpired, services/skipped"_s
            << QString();
        QTest::newRow("account disabled")
            << u"account disabled"_s
            << u"reachable/ok, authenticated/failed/accountDisabled, services/skipped"_s << QString();
        QTest::newRow("not pinned")
            << u"not paired"_s << u"reachable/failed/notPinned, authenticated/skipped, services/skipped"_s
            << QString();
        // Unlike the row above, the device was paired and signed in before it went off, so the
        // problem is notReachable and not notPinned.
        QTest::newRow("powered off")
            << u"power off"_s << u"reachable/failed/notReachable, authenticated/skipped, services/skipped"_s
            << QString();
    }

    void stageOutcomes()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        QFETCH(QString, detail);

        const AppliancePeer peer = setup == u"not paired"_s ? discoveredPeer() : pairAndSignIn();
        // Catches the empty peer of a failed pairing here, before it could show up as a misleading
        // stage outcome.
        QVERIFY(!peer.host.isEmpty());
        // Replaces the answer of the status route alone, so the session check before it still gets
        // the emulator's real answer. The body is a QJsonValue because one setup sends an array
        // instead of an object.
        const auto respond = [this](int status, const QJsonValue& body) {
            m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/status"_s } } },
                { u"respond"_s, QJsonObject { { u"status"_s, status }, { u"json"_s, body } } } });
        };
        // Setups come after pairing and login, since those need a device that still answers and
        // accepts the account.
        if (setup == u"status 404"_s)
            respond(404, QJsonObject { { u"detail"_s, u"Not Found"_s } });
        else if (setup == u"status 403"_s)
            respond(403, QJsonObject { { u"detail"_s, u"Kein Zugriff."_s } });
        else if (setup == u"status 403 disabled"_s)
            respond(403,
                QJsonObject { { u"detail"_s,
                    QJsonObject {
                        { u"code"_s, u"account_disabled"_s }, { u"message"_s, u"gesperrt"_s } } } });
        else if (setup == u"status array"_s)
            respond(200, QJsonArray { 1, 2 });
        else if (setup == u"transcription down"_s)
            QCOMPARE(
                m_emulator.control("POST", u"/transcription"_s, QJsonObject { { u"reachable"_s, false } })
                    .status,
                200);
        else if (setup == u"llm down"_s)
            QCOMPARE(m_emulator
                         .control("PUT", u"/content/models"_s,
                             QJsonObject {
                                 { u"models"_s, QJsonArray { QJsonObject { { u"name"_s, demoModel } } } },
                                 { u"default"_s, demoModel }, { u"endpoint_reachable"_s, false } })
                         .status,
                200);
        else if (setup == u"model missing"_s)
            // The catalogue no longer lists its own default: the status follows by itself.
            QCOMPARE(m_emulator
                         .control("PUT", u"/content/models"_s,
                             QJsonObject {
                                 { u"models"_s, QJsonArray { QJsonObject { { u"name"_s, demoModel } } } },
                                 { u"default"_s, u"qwen2.5:32b"_s }, { u"endpoint_reachable"_s, true } })
                         .status,
                200);
        else if (setup == u"tokens revoked"_s)
            QCOMPARE(
                m_emulator.control("DELETE", u"/tokens"_s, QJsonObject { { u"username"_s, user } }).status,
                200);
        else if (setup == u"account disabled"_s)
            QCOMPARE(m_emulator.control("PATCH", u"/users/"_s + user, QJsonObject { { u"active"_s, false } })
                         .status,
                200);
        else if (setup == u"power off"_s)
            QCOMPARE(m_emulator.control("POST", u"/power"_s, QJsonObject { { u"on"_s, false } }).status, 200);

        const ConnectionReport report = check(peer);
        QCOMPARE(describe(report), expected);
        // Index 2 exists because the comparison above has already fixed three stages in this
        // order; a mismatch would have left the function.
        const StageOutcome& services = report.at(2);
        // A missing detail and an empty one compare equal here, which is how rows with an empty
        // detail column say "none".
        QCOMPARE(services.detail.value_or(QString()), detail);
        // A duration belongs to a passed first stage only. Zero is allowed, since a fast local
        // answer can take less than a millisecond.
        if (report.first().state == StageState::ok)
            QVERIFY(report.first().durationMs && *report.first().durationMs >= 0);
        else
            QVERIFY(!report.first().durationMs);
    }

    // Progress reports hold just the stages finished so far, and withRunningStage adds the next
    // one as running. After the first stage the report has one entry and is shown as two; the
    // complete report is shown unchanged.
    void reportsEveryStageAsItPasses()
    {
        const AppliancePeer peer = pairAndSignIn();
        QList<ConnectionReport> reports;
        const ConnectionReport report = check(peer, &reports);
        QStringList shown;
        for (const ConnectionReport& reported : std::as_const(reports))
            shown.append(describe(withRunningStage(reported)));
        QCOMPARE(shown,
            QStringList({ u"reachable/ok, authenticated/running"_s,
                u"reachable/ok, authenticated/ok, services/running"_s,
                u"reachable/ok, authenticated/ok, services/ok"_s }));
        QCOMPARE(reports.last(), report);
        // The check read the status with the session's bearer over the pinned connection.
        const QJsonArray requests = m_emulator.requests();
        QStringList paths;
        for (const QJsonValue& request : requests)
            paths.append(request[u"path"_s].toString());
        // The login's requests are in the list too, so just the last two paths are compared. The
        // size test comes first so that the start index passed to mid() cannot be negative.
        QVERIFY2(paths.size() >= 2
                && paths.mid(paths.size() - 2) == QStringList({ u"/api/v1/auth/me"_s, u"/api/v1/status"_s }),
            qPrintable(paths.join(u' ')));
        QVERIFY(requests.last()[u"headers"_s][u"authorization"_s].toString().startsWith(u"Bearer "_s));
    }

    // The device swaps its certificate after pairing, so the pin no longer matches. The check has
    // to fail in its first stage and send nothing, not even the bearer token.
    void changedCertificateStopsAtOnce()
    {
        const AppliancePeer peer = pairAndSignIn();
        const QString replaced = m_emulator.newCertificate();
        QVERIFY(!replaced.isEmpty() && replaced != m_emulator.fingerprint());
        // Pairing and login have left connections and requests behind. Without clearing them, the
        // zero counts below could not hold.
        m_emulator.clearRecords();

        QList<ConnectionReport> reports;
        const ConnectionReport report = check(peer, &reports);
        QCOMPARE(describe(report),
            u"reachable/failed/fingerprintMismatch, authenticated/skipped, services/skipped"_s);
        // The very first progress report already carries the mismatch, and withRunningStage adds
        // no running row after a failed stage.
        QCOMPARE(describe(withRunningStage(reports.first())), u"reachable/failed/fingerprintMismatch"_s);

        // Not one request reached the device that presents the other certificate.
        const QJsonArray connections = m_emulator.connections(1);
        // There must be at least one connection, or the loop below would pass without having
        // compared anything.
        QVERIFY(!connections.isEmpty());
        for (const QJsonValue& connection : connections)
            QCOMPARE(connection[u"bytes_received"_s].toInt(), 0);
        QCOMPARE(m_emulator.requests().size(), 0);
    }
};

// Starts a core application without GUI support, which is enough because nothing here creates a
// widget. The moc include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestConnectionCheckEmulator)
#include "test_connection_check_emulator.moc"
