// Pairing against the real appliance emulator over TLS, with the real certificate probe, health
// probe, sign-in and pinned requests: trust on first use, the lift to the certificate's DNS name,
// sessions and connections, manual pairing, and a replaced device that never gets a password.
#include "support/coro_test.h"
#include "support/emulator.h"

#include "pairing/manual_pairing.h"
#include "pairing/pairing_service.h"
#include "pairing/peer_identity.h"
#include "settings/key_value_store.h"
#include "transport/auth_exception.h"
#include "transport/io_request_log.h"
#include "transport/request_log.h"
#include "trust/secure_trust_store.h"

#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::pairing;
using mebrix::discovery::AppliancePeer;
using mebrix::discovery::PeerAttributes;
using mebrix::testing::Emulator;
using mebrix::testing::failureOf;
using mebrix::testing::run;
using mebrix::transport::AuthPinMismatchException;
using mebrix::trust::KnownEndpoint;
using OptionalText = std::optional<QString>;

namespace {

// Account for the sign-ins here. Its password is looked up with passwordOf() on the emulator the
// test talks to.
const QString user = u"anna.schmidt"_s;

// A device as discovery reports it: instance name, a ".local" host, its address, TXT entries.
AppliancePeer discovered(const Emulator& emulator, const QString& label, PeerAttributes attributes)
{
    // The label "Appliance" gives the host "appliance.local", which need not resolve: the
    // emulator's real address is listed, and probing takes the first address before the host.
    return AppliancePeer { label + u"._mebrix._tcp.local"_s, label.toLower() + u".local"_s, emulator.port(),
        { emulator.host() }, attributes };
}

// Keeps one entry per request, even if its path is missing and reads as empty text. Comparing with
// an empty list therefore shows that no request was recorded.
QStringList pathsOf(const QJsonArray& requests)
{
    QStringList paths;
    for (const QJsonValue& request : requests)
        paths.append(request.toObject().value(u"path"_s).toString());
    return paths;
}

// Writes a fingerprint the way people often copy it: "AB12" becomes "ab:12". The manual pairing
// test uses it to type the same value in another notation.
QString colonsLower(const QString& hex)
{
    QStringList pairs;
    for (qsizetype i = 0; i < hex.size(); i += 2)
        pairs.append(hex.mid(i, 2).toLower());
    return pairs.join(u':');
}

} // namespace

// Qt Test calls initTestCase() once and init() before each test. The two emulators are shared by
// the whole run, while storage and service are rebuilt, so a test must not count on pins or
// sessions left by another.
class TestPairingEmulator : public QObject {
    Q_OBJECT

    Emulator m_demo; // certificate name "mebrix-demo"
    // This certificate name differs on purpose from the "appliance.local" host that discovery
    // reports, so a test can tell which of the two names ended up in the pin.
    Emulator m_dns { { u"--cert-name"_s, u"appliance.example.org"_s } };
    QTemporaryDir m_logDir;
    // Kept beside the trust store that writes to it, so tests can look at the raw values and prove
    // that a refused pairing stored nothing.
    std::shared_ptr<mebrix::settings::InMemoryKeyValueStore> m_storage;
    // Optional so that init() can replace it for each test. It is empty before the first init(),
    // and service() dereferences it unchecked, so initTestCase() must not use it.
    std::optional<PairingService> m_service;

    PairingService& service() { return *m_service; }
    // Copies the fingerprint the emulator has at the moment of the call. A peer built before
    // newCertificate() goes on advertising the old one, and some tests rely on that.
    AppliancePeer demoPeer()
    {
        return discovered(m_demo, u"mebrix-demo"_s,
            { { u"name"_s, u"mebrix-demo"_s }, { u"device"_s, u"mebrix-demo"_s },
                { u"fp"_s, m_demo.fingerprint() } });
    }
    // Pins the demo device the way onboarding does and signs in.
    AppliancePeer pairAndSignIn()
    {
        AppliancePeer peer = demoPeer();
        const FingerprintCheck check = run(service().checkFingerprint(peer));
        // QVERIFY returns without a value and cannot be used in a function that returns a peer. An
        // empty peer signals failure instead, so callers must check that its name is not empty.
        if (check.status != FingerprintCheckStatus::verified)
            return {};
        // Relabels the peer so that it carries the identity and server name of the pin before
        // login() uses it.
        peer = peerFor(peer, run(service().pinFingerprint(peer, check.presented)));
        run(service().login(peer, user, m_demo.passwordOf(user)));
        return peer;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Sends standard paths to test locations, so nothing touches the settings of the user
        // running the tests. It has to come before anything asks for such a path.
        QStandardPaths::setTestModeEnabled(true);
        mebrix::transport::RequestLog::setInstance(
            std::make_unique<mebrix::transport::IoRequestLog>(m_logDir.path()));
        // If an emulator fails to start, Qt Test runs none of the tests, and the emulator's own
        // error text is the message.
        QVERIFY2(m_demo.start(), qPrintable(m_demo.error()));
        QVERIFY2(m_dns.start(), qPrintable(m_dns.error()));
    }

    void init()
    {
        // Tests change the certificate, the demand for a server name and the recorded requests on
        // these shared emulators, hence the reset before each one.
        m_demo.reset();
        m_dns.reset();
        m_storage = std::make_shared<mebrix::settings::InMemoryKeyValueStore>();
        m_service.emplace(std::make_shared<mebrix::trust::SecureTrustStore>(m_storage));
    }

    void firstContactPinsAndSignsIn()
    {
        m_demo.requireSni(u"mebrix-demo"_s); // the device answers only to its own name
        AppliancePeer peer = demoPeer();

        // "verified" means that nothing is pinned yet and the presented certificate matches the
        // advertised "fp" entry.
        const FingerprintCheck first = run(service().checkFingerprint(peer));
        QCOMPARE(toString(first.status), u"verified"_s);
        QCOMPARE(first.presented, m_demo.fingerprint());
        const auto pin = run(service().pinFingerprint(peer, first.presented));
        QCOMPARE(pin.identity, u"mebrix-demo"_s);
        QCOMPARE(pin.sni, OptionalText(u"mebrix-demo"_s));
        QCOMPARE(pin.fingerprint, m_demo.fingerprint());
        peer = peerFor(peer, pin);

        const auto session = run(service().login(peer, user, m_demo.passwordOf(user)));
        QCOMPARE(session.identity, u"mebrix-demo"_s);
        QCOMPARE(session.username, user);
        QVERIFY(!session.token.isEmpty());
        QVERIFY(session.expiresAt && session.isValid());
        QCOMPARE(run(service().sessionFor(peer)), std::optional(session));

        // Address and name are kept apart: the connection goes to the emulator's address, while
        // the TLS handshake presents "mebrix-demo".
        const auto connection = run(service().connectionFor(peer));
        QCOMPARE(connection.host, m_demo.host());
        QCOMPARE(connection.port, m_demo.port());
        QCOMPARE(connection.sni, OptionalText(u"mebrix-demo"_s));
        QCOMPARE(connection.fingerprint, m_demo.fingerprint());
        QCOMPARE(connection.token, session.token);
        QCOMPARE(run(service().lastEndpoint()),
            std::optional(KnownEndpoint {
                u"mebrix-demo"_s, u"mebrix-demo"_s, m_demo.host(), m_demo.port(), u"mebrix-demo"_s }));
        QCOMPARE(run(service().whoAmI(peer)).username, user);

        // The next start resumes from the remembered endpoint alone.
        const AppliancePeer resumed = toPeer(*run(service().lastEndpoint()));
        // A KnownEndpoint holds no fingerprint, so "trusted" has to come from the stored pin and
        // not from an advertisement.
        QCOMPARE(toString(run(service().checkFingerprint(resumed)).status), u"trusted"_s);
        QCOMPARE(run(service().whoAmI(resumed)).username, user);

        const QJsonArray requests = m_demo.requests();
        // Also shows that the list is not empty; otherwise the loop below would pass without
        // comparing a single server name.
        QVERIFY(pathsOf(requests).contains(u"/api/v1/auth/login"_s));
        for (const QJsonValue& request : requests)
            QCOMPARE(request.toObject().value(u"sni"_s).toString(), u"mebrix-demo"_s);
    }

    void pinIsNamedAfterTheCertificatesDnsName()
    {
        // Found as "appliance.local" without a device name; its certificate says appliance.example.org.
        AppliancePeer peer = discovered(m_dns, u"Appliance"_s, { { u"name"_s, u"Appliance"_s } });
        // Without an "fp" entry there is nothing to compare with, but the presented fingerprint is
        // still returned and can be pinned.
        const FingerprintCheck check = run(service().checkFingerprint(peer));
        QCOMPARE(toString(check.status), u"noAdvertisedFingerprint"_s);
        const auto pin = run(service().pinFingerprint(peer, check.presented));
        // "appliance.local" would be a valid server name too, yet the name from the certificate
        // wins.
        QCOMPARE(pin.sni, OptionalText(u"appliance.example.org"_s));
        peer = peerFor(peer, pin);

        // From now on the device may insist on that name: sign-in and requests present it.
        m_dns.requireSni(true);
        run(service().login(peer, user, m_dns.passwordOf(user)));
        const auto connection = run(service().connectionFor(peer));
        QCOMPARE(connection.host, m_dns.host());
        QCOMPARE(connection.sni, OptionalText(u"appliance.example.org"_s));
        QCOMPARE(run(service().whoAmI(peer)).username, user);
    }

    void trustedCheckLiftsAnOldLocalName()
    {
        const AppliancePeer peer = discovered(m_dns, u"Appliance"_s, { { u"name"_s, u"Appliance"_s } });
        // A pin with the right fingerprint but the local name. Its fixed, old pinnedAt shows below
        // that the check updates this pin instead of creating a new one.
        const mebrix::trust::PinnedAppliance old { trustIdentityFor(peer), m_dns.fingerprint(),
            u"Appliance"_s, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC), u"appliance.local"_s };
        run(service().store()->pin(old));

        const FingerprintCheck check = run(service().checkFingerprint(peer));
        QCOMPARE(toString(check.status), u"trusted"_s);
        QVERIFY(check.pin);
        QCOMPARE(check.pin->sni, OptionalText(u"appliance.example.org"_s));
        QCOMPARE(check.pin->pinnedAt, old.pinnedAt);
        // The lifted pin must also be written back, not just returned, or the next lookup would
        // give the local name again.
        QCOMPARE(run(service().pinnedFor(peer)), check.pin);
    }

    void aReplacedDeviceNeverReceivesThePassword()
    {
        const AppliancePeer peer = pairAndSignIn();
        QVERIFY(!peer.name.isEmpty());
        const auto pinned = run(service().pinnedFor(peer));
        QVERIFY(pinned);
        const QString password = m_demo.passwordOf(user);

        // Another device (or a reinstalled one) now answers under the same name and address.
        const QString replaced = m_demo.newCertificate();
        // Guards the test itself: had the certificate not really changed, the refusals below would
        // prove nothing.
        QVERIFY(replaced.size() == 64 && replaced != pinned->fingerprint);
        // Drops the requests made by pairAndSignIn(), so the empty list at the end covers just the
        // time after the swap.
        m_demo.clearRecords();

        const FingerprintCheck check = run(service().checkFingerprint(peer));
        QCOMPARE(toString(check.status), u"changed"_s);
        QCOMPARE(check.presented, replaced);
        QCOMPARE(check.pin, pinned);

        QVERIFY(failureOf<AuthPinMismatchException>(service().pinFingerprint(peer, check.presented)));
        QVERIFY(failureOf<AuthPinMismatchException>(service().login(peer, user, password)));
        // The typed fingerprint is the one the device now presents, so the existing pin is what
        // stands in the way. That gives "certificateChanged" rather than "fingerprintMismatch": a
        // new certificate needs an unpin first.
        const auto manual = run(ManualPairing(service()).pairManually(
            { u"mebrix-demo"_s, m_demo.host(), m_demo.port(), replaced, u"mebrix-demo"_s }));
        QCOMPARE(toString(manual.outcome), u"certificateChanged"_s);

        // Three refused attempts must leave the first pin exactly as it was.
        QCOMPARE(run(service().pinnedFor(peer)), pinned);
        // Seen from the device: no request at all arrived, so certainly no sign-in.
        QCOMPARE(pathsOf(m_demo.requests()), QStringList());
    }

    void advertisedFingerprintIsACrossCheck()
    {
        // Discovery still advertises the old certificate; the device presents a new one.
        const AppliancePeer peer = demoPeer();
        // Must follow demoPeer(), which has already copied the old fingerprint into the peer.
        m_demo.newCertificate();
        m_demo.clearRecords();

        const FingerprintCheck check = run(service().checkFingerprint(peer));
        // Nothing is pinned here, so the conflict is between advertisement and certificate:
        // "mismatch". With a pin in place the same swap is reported as "changed".
        QCOMPARE(toString(check.status), u"mismatch"_s);
        QVERIFY(failureOf<AuthPinMismatchException>(service().pinFingerprint(peer, check.presented)));
        QVERIFY(m_storage->values().isEmpty());
        QCOMPARE(pathsOf(m_demo.requests()), QStringList());
    }

    void manualEntryPinsOnlyTheTypedFingerprint()
    {
        const ManualPairing manual(service());
        const QString address = m_demo.host() + u':' + QString::number(m_demo.port());
        QString wrong = m_demo.fingerprint();
        // Swaps the first digit for one that surely differs: "0" becomes "1", anything else
        // becomes "0". The text stays 64 hex digits, so it passes parsing and fails only against
        // the device.
        wrong[0] = wrong[0] == u'0' ? u'1' : u'0';

        const ManualPairingInput typedWrong = parseManualFields(address, wrong, QString());
        QVERIFY(typedWrong.target);
        const ManualPairingResult mismatch = run(manual.pairManually(*typedWrong.target));
        QCOMPARE(toString(mismatch.outcome), u"fingerprintMismatch"_s);
        QCOMPARE(mismatch.presentedFingerprint, m_demo.fingerprint());
        QVERIFY(m_storage->values().isEmpty());

        const ManualPairingInput typed
            = parseManualFields(address, colonsLower(m_demo.fingerprint()), QString());
        QVERIFY(typed.target);
        const ManualPairingResult result = run(manual.pairManually(*typed.target));
        QCOMPARE(toString(result.outcome), u"pinned"_s);
        // No display name was given, so the typed host serves as name and thus as identity, not
        // the "mebrix-demo" of the certificate.
        QCOMPARE(result.pin->identity, m_demo.host());
        // Typed as an address: the certificate's own name is found and proven for the pin.
        QCOMPARE(result.pin->sni, OptionalText(u"mebrix-demo"_s));

        // The typed fields held no server name, so this sign-in works only if result.peer carries
        // the name found while pinning.
        m_demo.requireSni(true);
        run(service().login(result.peer, user, m_demo.passwordOf(user)));
        QCOMPARE(run(service().whoAmI(result.peer)).username, user);
        QCOMPARE(toString(run(manual.pairManually(*typed.target)).outcome), u"alreadyTrusted"_s);
    }

    void unpinForgetsTheDeviceAndItsSignIn()
    {
        const AppliancePeer peer = pairAndSignIn();
        QVERIFY(!peer.name.isEmpty());
        // Shows that a connection is available before the unpin, so the failure at the end is due
        // to unpin() and not to an incomplete setup.
        run(service().connectionFor(peer));
        run(service().unpin(peer));
        QCOMPARE(run(service().pinnedFor(peer)), std::nullopt);
        QCOMPARE(run(service().sessionFor(peer)), std::nullopt);
        QCOMPARE(run(service().lastEndpoint()), std::nullopt);
        // The missing pin is what gets reported, although the session is gone as well.
        QVERIFY(failureOf<mebrix::transport::AuthNotPinnedException>(service().connectionFor(peer)));
    }
};

// Runs with a core application, so no display is needed. The .moc include after it is required
// because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPairingEmulator)
#include "test_pairing_emulator.moc"
