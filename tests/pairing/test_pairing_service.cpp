// The pairing service's decisions over a real SecureTrustStore (in memory). The network operations
// are replaced by FakeDevice, which stands in for the device: it presents a certificate per server
// name, a common name, a health answer and a sign-in, and records what it was asked. The same
// decisions run against the real emulator over TLS in test_pairing_emulator.
#include "support/coro_test.h"

#include "pairing/fingerprint_probe_exception.h"
#include "pairing/manual_pairing.h"
#include "pairing/pairing_payload.h"
#include "pairing/pairing_service.h"
#include "pairing/peer_address.h"
#include "pairing/peer_identity.h"
#include "settings/key_value_store.h"
#include "transport/auth_exception.h"
#include "trust/secure_trust_store.h"
#include "trust/storage_keys.h"
#include "trust/trust_store_corrupted_exception.h"

#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::pairing;
using mebrix::discovery::AppliancePeer;
using mebrix::discovery::PeerAttributes;
using mebrix::testing::failureOf;
using mebrix::testing::run;
using mebrix::trust::DeviceSession;
using mebrix::trust::KnownEndpoint;
using mebrix::trust::PinnedAppliance;
using mebrix::trust::SecureTrustStore;
using std::chrono::milliseconds;
using OptionalText = std::optional<QString>;

// Exercises pairing decisions end to end: a peer is built, pins and sessions are seeded, one
// service call runs to completion, and the result is compared with what the store holds and what
// the fake device recorded. The storage, store, device and service are chained, so a write made by
// the service is visible through the store and in the raw memory map. Refusal tests snapshot that
// map before the call, after seeding, so that a difference can only come from the call. The two
// metatype declarations let optional texts and check statuses travel through QTest data tables.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(FingerprintCheckStatus)

namespace {

// Already in the normalised form the service stores: 64 characters, upper case, no separators.
// Tests compare stored and reported fingerprints with these directly, so changing their shape
// would break comparisons that have nothing to do with formatting.
const QString fpA = QString(64, u'A');
const QString fpB = QString(64, u'B');

// Rewrites a fingerprint in the colon notation, two characters at a time and in lower case: "ABCD"
// becomes "ab:cd", and fpA becomes 32 groups of "aa". Feeding this to the service shows that it
// normalises input before comparing or storing. An empty text stays empty.
QString colons(const QString& hex)
{
    QStringList pairs;
    for (qsizetype i = 0; i < hex.size(); i += 2)
        pairs.append(hex.mid(i, 2).toLower());
    return pairs.join(u':');
}

// Stands in for the device behind the network operations.
struct FakeDevice {
    QString fingerprint = fpA;
    // Names missing here get the default fingerprint, so a test lists only the names that should
    // look like a different device.
    QHash<QString, QString> fingerprintPerName; // other certificates for some server names
    std::optional<QString> commonName;
    // Matched exactly, including case. A name listed here still fails the health answer if the
    // pinned fingerprint differs from the certificate presented under it.
    QSet<QString> healthyNames; // server names under which the device's service answers
    bool unreachable = false;
    // Clearing this makes the sign-in return no user name and the /me answer carry an empty one.
    std::optional<QString> reportedUser = u"anna.schmidt"_s;

    struct Probe {
        QString host;
        OptionalText sni;
    };
    // The recorded calls are appended before the fake decides to answer or throw, so refused and
    // unreachable attempts count too. An empty list therefore proves that the service did not ask
    // at all.
    QList<Probe> fingerprintProbes;
    QList<Probe> nameProbes;
    QList<mebrix::pairing::HealthProbe> healthProbes;
    QList<LoginRequest> logins;
    QList<mebrix::transport::DeviceRequest> gets;

    // Picks the certificate by server name: a name listed in fingerprintPerName gets its own
    // entry, while an unlisted name or no name at all gets the default fingerprint. The probe, the
    // health answer and the sign-in share this, so they agree on which certificate a name leads
    // to.
    QString presentedFor(const OptionalText& sni) const
    {
        return sni ? fingerprintPerName.value(*sni, fingerprint) : fingerprint;
    }
};

// Binds each network operation to the shared device. The lambdas hold the device by shared
// pointer, so it lives as long as the operations do. Captures of a coroutine lambda stay in the
// lambda object and not in the coroutine frame, so the operations must outlive any call still in
// flight.
PairingOperations operationsFor(std::shared_ptr<FakeDevice> device)
{
    PairingOperations operations;
    operations.fetchServerFingerprint
        = [device](QString host, int port, OptionalText sni, milliseconds) -> QCoro::Task<QString> {
        device->fingerprintProbes.append({ host, sni });
        // The lambda is a coroutine, so this surfaces where the task is awaited and travels
        // through the service like a real connection failure.
        if (device->unreachable)
            throw FingerprintUnreachableException(host, port, u"Connection refused"_s);
        co_return colons(device->presentedFor(sni)); // as a probe might: the service normalises
    };
    operations.fetchServerCertificateName
        = [device](QString host, int, OptionalText sni, milliseconds) -> QCoro::Task<OptionalText> {
        device->nameProbes.append({ host, sni });
        co_return device->commonName;
    };
    operations.answersAsMebrix = [device](HealthProbe probe) -> QCoro::Task<bool> {
        device->healthProbes.append(probe);
        // Three conditions must hold: a server name is given, it is listed as healthy, and the pin
        // equals the certificate presented under that name. The comparison is literal, so the
        // service has to pass the normalised fingerprint; "aa:aa:..." would count as unhealthy.
        co_return probe.sniHost && device->healthyNames.contains(*probe.sniHost)
            && probe.pinnedFingerprint == device->presentedFor(probe.sniHost);
    };
    operations.loginDevice = [device](LoginRequest request) -> QCoro::Task<DeviceToken> {
        device->logins.append(request);
        // Mimics a pinned TLS connection: the certificate under the requested name must match the
        // pin before a token is issued. A service that sent the wrong name or an unnormalised pin
        // would fail here.
        if (request.pinnedFingerprint != device->presentedFor(request.sniHost))
            throw mebrix::transport::AuthPinMismatchException(u"fake"_s);
        // The expiry is a fixed UTC time so the login test can compare the stored session exactly.
        co_return DeviceToken { u"token-1"_s, QDateTime(QDate(2031, 1, 2), QTime(3, 4), Qt::UTC),
            device->reportedUser };
    };
    operations.authorizedGet = [device](mebrix::transport::DeviceRequest request) -> QCoro::Task<QJsonValue> {
        device->gets.append(request);
        // A missing user becomes an empty string rather than a missing key, which is the input
        // whoAmI has to reject.
        co_return QJsonObject { { u"username"_s, device->reportedUser.value_or(QString()) } };
    };
    return operations;
}

// Memory storage whose writes of chosen keys fail, like a secure storage that refuses.
class FlakyStorage final : public mebrix::settings::KeyValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { return m_memory.read(key); }
    // Not a coroutine itself, so a refused write throws at the call, before a task exists. Inside
    // an awaiting coroutine this looks the same as a failed task. Keys outside failingWrites go
    // through to the memory storage.
    QCoro::Task<> write(QString key, QString value) override
    {
        if (failingWrites.contains(key))
            throw std::runtime_error("write refused");
        return m_memory.write(key, value);
    }
    QCoro::Task<> remove(QString key) override { return m_memory.remove(key); }
    QSet<QString> failingWrites;
    // Public so that tests can take the raw key-value map and compare it before and after a call,
    // which also catches writes the store's own getters would not show.
    mebrix::settings::InMemoryKeyValueStore m_memory;
};

AppliancePeer discoveredPeer(const QString& label, const QString& host, PeerAttributes attributes = {})
{
    return AppliancePeer { label + u"._mebrix._tcp.local"_s, host, 8443, { u"10.0.0.7"_s }, attributes };
}

// The display name is simply the identity. The day, in May 2024, sets the pin's time, which
// decides between pins of equal rank when duplicates are merged.
PinnedAppliance pinOf(const QString& identity, const QString& fingerprint, OptionalText sni, int day = 1)
{
    return { identity, fingerprint, identity, QDateTime(QDate(2024, 5, day), QTime(10, 0), Qt::UTC), sni };
}

// Without an expiry, so the tests do not depend on the current date.
DeviceSession sessionOf(const QString& identity, const QString& token)
{
    return { identity, token, u"anna.schmidt"_s, std::nullopt };
}

// Keeps the order in which the store lists the pins, so comparisons with a list check the order as
// well as the membership.
QStringList identitiesOf(const QList<PinnedAppliance>& pins)
{
    QStringList out;
    for (const auto& pin : pins)
        out.append(pin.identity);
    return out;
}

} // namespace

// QTest uses one object for all slots, so the members are rebuilt before each test and before each
// data row. Tests reach the state from three sides: through the service, through the store, and
// through the raw storage.
class TestPairingService : public QObject {
    Q_OBJECT

    std::shared_ptr<FlakyStorage> m_storage;
    std::shared_ptr<SecureTrustStore> m_store;
    std::shared_ptr<FakeDevice> m_device;
    // Optional because it can only be built once the store and the device exist; init fills it
    // anew each time.
    std::optional<PairingService> m_service;

    // Valid only after init has run, since it dereferences the optional without a check.
    PairingService& service() { return *m_service; }
    QList<PinnedAppliance> pins() { return run(m_store->allPins()); }
    void storePin(const PinnedAppliance& pin) { run(m_store->pin(pin)); }

private Q_SLOTS:
    // Called by QTest before every test function and every data row, so rows do not see each
    // other's pins. The order matters: the store takes the storage, and the service takes the
    // store and the device.
    void init()
    {
        m_storage = std::make_shared<FlakyStorage>();
        m_store = std::make_shared<SecureTrustStore>(m_storage);
        m_device = std::make_shared<FakeDevice>();
        m_service.emplace(m_store, operationsFor(m_device));
    }

    // Walks through the two preconditions in order. With nothing stored the pin is missing; once
    // the pin is there, the missing session is reported. Neither failure may leave a remembered
    // endpoint behind.
    void connectionNeedsPinAndSession()
    {
        const AppliancePeer peer = discoveredPeer(u"Box"_s, u"box.local"_s, { { u"device"_s, u"box"_s } });
        QVERIFY(failureOf<mebrix::transport::AuthNotPinnedException>(service().connectionFor(peer)));
        storePin(pinOf(u"box"_s, fpA, u"box.corp.example"_s));
        const auto notLoggedIn
            = failureOf<mebrix::transport::AuthNotLoggedInException>(service().connectionFor(peer));
        QVERIFY(notLoggedIn);
        // The exact text is compared, so rewording the message in the service breaks this test.
        QCOMPARE(notLoggedIn->message(), u"Fuer dieses Geraet liegt keine Anmeldung vor."_s);
        QCOMPARE(run(service().lastEndpoint()), std::nullopt);
    }

    void connectionIsBuiltFromPinAndSessionAndRemembered()
    {
        const AppliancePeer peer = discoveredPeer(u"Box"_s, u"box.local"_s, { { u"device"_s, u"box"_s } });
        storePin(pinOf(u"box"_s, fpA, u"box.corp.example"_s));
        run(m_store->saveSession(sessionOf(u"box"_s, u"t-1"_s)));

        const auto connection = run(service().connectionFor(peer));
        // The discovered address is used to connect, not "box.local"; the name travels separately
        // as the SNI taken from the pin.
        QCOMPARE(connection.host, u"10.0.0.7"_s);
        QCOMPARE(connection.port, 8443);
        QCOMPARE(connection.sni, OptionalText(u"box.corp.example"_s));
        QCOMPARE(connection.fingerprint, fpA);
        QCOMPARE(connection.token, u"t-1"_s);
        QCOMPARE(run(service().lastEndpoint()),
            std::optional(KnownEndpoint { u"box"_s, u"Box"_s, u"10.0.0.7"_s, 8443, u"box.corp.example"_s }));

        // A pin without a server name falls back to the peer's best name.
        storePin(pinOf(u"box"_s, fpA, std::nullopt));
        QCOMPARE(run(service().connectionFor(peer)).sni, OptionalText(u"box"_s));
    }

    // Remembering the endpoint is a convenience: when that write is refused, the connection must
    // still be returned. Only this one key fails, so the pin and the session are stored normally.
    void failingToRememberTheEndpointKeepsTheConnection()
    {
        const AppliancePeer peer = discoveredPeer(u"Box"_s, u"box.local"_s, { { u"device"_s, u"box"_s } });
        storePin(pinOf(u"box"_s, fpA, std::nullopt));
        run(m_store->saveSession(sessionOf(u"box"_s, u"t-1"_s)));
        m_storage->failingWrites.insert(mebrix::trust::lastEndpointKey());
        QCOMPARE(run(service().connectionFor(peer)).token, u"t-1"_s);
        QCOMPARE(run(service().lastEndpoint()), std::nullopt);
    }

    void authorizedGetAndWhoAmIUseTheConnection()
    {
        const AppliancePeer peer = discoveredPeer(u"Box"_s, u"box.local"_s, { { u"device"_s, u"box"_s } });
        storePin(pinOf(u"box"_s, fpA, std::nullopt));
        run(m_store->saveSession(sessionOf(u"box"_s, u"t-1"_s)));

        // The explicit timeout is passed so that its arrival in the recorded request can be
        // checked below; the later call relies on the default.
        QCOMPARE(run(service().whoAmI(peer, milliseconds(5000))).username, u"anna.schmidt"_s);
        QCOMPARE(m_device->gets.size(), 1);
        const auto& request = m_device->gets.first();
        QCOMPARE(request.path, u"/api/v1/auth/me"_s);
        QCOMPARE(request.host, u"10.0.0.7"_s);
        // The pin has no server name, so the peer's own name "box" is used here as well.
        QCOMPARE(request.sniHost, OptionalText(u"box"_s));
        QCOMPARE(request.token, OptionalText(u"t-1"_s));
        QCOMPARE(request.pinnedFingerprint, fpA);
        QCOMPARE(request.timeout, milliseconds(5000));
        QCOMPARE(run(service().lastEndpoint()), std::nullopt); // only connectionFor remembers

        m_device->reportedUser = std::nullopt; // {"username": ""} is no identity
        const auto unreadable = failureOf<mebrix::transport::AuthServerException>(service().whoAmI(peer));
        QVERIFY(unreadable);
        QCOMPARE(unreadable->detail(), u"Antwort von /me unverstaendlich."_s);
    }

    void loginStoresTheSessionUnderThePin()
    {
        // Pinned under the identity "box" while the peer came in by another name: relabelled.
        storePin(pinOf(u"box"_s, fpA, u"box.corp.example"_s));
        // The pin handed to peerFor has no server name, yet the login below goes out under
        // "box.corp.example". That shows the service reads the stored pin by identity instead of
        // trusting a copy that came with the peer.
        const AppliancePeer peer
            = peerFor(discoveredPeer(u"Box2"_s, u"box2.local"_s), pinOf(u"box"_s, fpA, {}));

        const DeviceSession session = run(service().login(peer, u"Anna"_s, u"geheim"_s));
        QCOMPARE(session.identity, u"box"_s);
        QCOMPARE(session.token, u"token-1"_s);
        QCOMPARE(session.username, u"anna.schmidt"_s); // as the device reports it
        QCOMPARE(session.expiresAt, std::optional(QDateTime(QDate(2031, 1, 2), QTime(3, 4), Qt::UTC)));
        QCOMPARE(run(service().sessionFor(peer)), std::optional(session));

        QCOMPARE(m_device->logins.size(), 1);
        const LoginRequest& request = m_device->logins.first();
        QCOMPARE(request.host, u"10.0.0.7"_s);
        QCOMPARE(request.port, 8443);
        QCOMPARE(request.pinnedFingerprint, fpA);
        QCOMPARE(request.sniHost, OptionalText(u"box.corp.example"_s));
        QCOMPARE(request.timeout, milliseconds(10000));
        QCOMPARE(request.username, u"Anna"_s);

        // When the device reports no user name, the typed one is kept, here "Anna" instead of
        // "anna.schmidt".
        m_device->reportedUser = std::nullopt;
        QCOMPARE(run(service().login(peer, u"Anna"_s, u"geheim"_s)).username, u"Anna"_s);

        // Signing out drops only the session. The pin has to stay, or the next login would need
        // the fingerprint to be confirmed again.
        run(service().signOut(peer));
        QCOMPARE(run(service().sessionFor(peer)), std::nullopt);
        QVERIFY(run(service().pinnedFor(peer)));
    }

    // The pin check must come before the request: the password would otherwise go to a device
    // whose certificate nobody confirmed. The empty login list proves that nothing was sent.
    void loginWithoutPinSendsNothing()
    {
        const AppliancePeer peer = discoveredPeer(u"Box"_s, u"box.local"_s);
        const auto failure
            = failureOf<mebrix::transport::AuthNotPinnedException>(service().login(peer, u"a"_s, u"p"_s));
        QVERIFY(failure);
        QCOMPARE(failure->message(), u"Anmeldung nicht moeglich: dieses Geraet ist nicht gepinnt."_s);
        QVERIFY(m_device->logins.isEmpty());
    }

    // The device presents fpA in every row. An existing pin decides alone: a pin of fpA is trusted
    // even if fpB is advertised, and a pin of fpB is reported as changed even if the advertisement
    // agrees with the device. The advertised value counts only without a pin, and an empty one is
    // treated like none.
    void checkStatuses_data()
    {
        QTest::addColumn<OptionalText>("pinned");
        QTest::addColumn<OptionalText>("advertised");
        QTest::addColumn<FingerprintCheckStatus>("status");
        QTest::newRow("pin matches") << OptionalText(fpA) << OptionalText()
                                     << FingerprintCheckStatus::trusted;
        QTest::newRow("pin matches, advertised stale")
            << OptionalText(fpA) << OptionalText(fpB) << FingerprintCheckStatus::trusted;
        QTest::newRow("pin differs") << OptionalText(fpB) << OptionalText(fpA)
                                     << FingerprintCheckStatus::changed;
        QTest::newRow("advertised matches, written with colons")
            << OptionalText() << OptionalText(colons(fpA)) << FingerprintCheckStatus::verified;
        QTest::newRow("advertised differs")
            << OptionalText() << OptionalText(fpB) << FingerprintCheckStatus::mismatch;
        QTest::newRow("advertised empty")
            << OptionalText() << OptionalText(QString()) << FingerprintCheckStatus::noAdvertisedFingerprint;
        QTest::newRow("nothing advertised")
            << OptionalText() << OptionalText() << FingerprintCheckStatus::noAdvertisedFingerprint;
    }
    void checkStatuses()
    {
        QFETCH(OptionalText, pinned);
        QFETCH(OptionalText, advertised);
        QFETCH(FingerprintCheckStatus, status);
        PeerAttributes attributes { { u"device"_s, u"box"_s } };
        // The attribute is left out entirely for an empty optional, so "advertised empty" and
        // "nothing advertised" are really two different inputs.
        if (advertised)
            attributes.insert(u"fp"_s, *advertised);
        const AppliancePeer peer = discoveredPeer(u"Box"_s, u"box.local"_s, attributes);
        if (pinned)
            storePin(pinOf(u"box"_s, *pinned, u"box.corp.example"_s));
        // Taken after the pin is seeded, so the comparison at the end sees only what the check
        // itself wrote.
        const auto before = m_storage->m_memory.values();

        const FingerprintCheck check = run(service().checkFingerprint(peer));
        QCOMPARE(toString(check.status), toString(status));
        QCOMPARE(check.presented, fpA);
        // The check reports the advertised fingerprint in normalised form, and an empty result as
        // no value, so the expectation is derived the same way.
        const QString normalizedAdvertised
            = PairingPayload::normalizeFingerprint(advertised.value_or(QString()));
        QCOMPARE(check.advertised,
            normalizedAdvertised.isEmpty() ? OptionalText() : OptionalText(normalizedAdvertised));
        QCOMPARE(check.pin ? OptionalText(check.pin->fingerprint) : OptionalText(), pinned);
        // The pin's own server name is presented when there is one.
        QCOMPARE(m_device->fingerprintProbes.first().sni,
            pinned ? OptionalText(u"box.corp.example"_s) : OptionalText(u"box"_s));
        QCOMPARE(m_device->fingerprintProbes.first().host, u"10.0.0.7"_s);
        // Checking never stores anything (the pin already carries a real name, so no lift).
        QCOMPARE(m_storage->m_memory.values(), before);
    }

    // An unreachable device is not turned into a check status; the exception passes through
    // unchanged so the caller can tell "could not look" from "looked and differs".
    void probeFailuresReachTheCaller()
    {
        m_device->unreachable = true;
        QVERIFY(failureOf<FingerprintUnreachableException>(
            service().checkFingerprint(discoveredPeer(u"Box"_s, u"box.local"_s))));
    }

    // A certificate's common name replaces the start name only if it is a DNS name that differs
    // from it, the same certificate is presented under it, and the service answers there. Each row
    // breaks one of these conditions and expects the start name to stay. The start name is the
    // host "box.local"; an IP host gives none, so the last row ends without a server name.
    void pinningNamesThePinAfterTheCertificate_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<OptionalText>("commonName");
        QTest::addColumn<bool>("sameCertificateUnderName");
        QTest::addColumn<bool>("healthy");
        QTest::addColumn<OptionalText>("expected");
        const OptionalText dns = u"box.corp.example"_s;
        QTest::newRow("dns common name answering") << u"box.local"_s << dns << true << true << dns;
        QTest::newRow("other certificate under that name")
            << u"box.local"_s << dns << false << true << OptionalText(u"box.local"_s);
        QTest::newRow("service does not answer")
            << u"box.local"_s << dns << true << false << OptionalText(u"box.local"_s);
        QTest::newRow("no common name")
            << u"box.local"_s << OptionalText() << true << true << OptionalText(u"box.local"_s);
        QTest::newRow("ip common name")
            << u"box.local"_s << OptionalText(u"10.0.0.7"_s) << true << true << OptionalText(u"box.local"_s);
        // The common name differs from the host only in case, so it brings nothing new and the pin
        // keeps the peer's spelling.
        QTest::newRow("common name is the start name")
            << u"box.local"_s << OptionalText(u"BOX.local"_s) << true << true << OptionalText(u"box.local"_s);
        QTest::newRow("no start name at all") << u"10.0.0.7"_s << dns << true << true << dns;
        QTest::newRow("no start name, nothing better")
            << u"10.0.0.7"_s << OptionalText() << true << true << OptionalText();
    }
    void pinningNamesThePinAfterTheCertificate()
    {
        QFETCH(QString, host);
        QFETCH(OptionalText, commonName);
        QFETCH(bool, sameCertificateUnderName);
        QFETCH(bool, healthy);
        QFETCH(OptionalText, expected);
        m_device->commonName = commonName;
        // Only this one name leads to another certificate; other names still present fpA. The name
        // is listed as healthy in that row, so the certificate alone must rule it out.
        if (!sameCertificateUnderName)
            m_device->fingerprintPerName.insert(u"box.corp.example"_s, fpB);
        // The common name is checked before it is dereferenced, since some rows are marked healthy
        // without having one.
        if (healthy && commonName)
            m_device->healthyNames.insert(*commonName);
        AppliancePeer peer = discoveredPeer(u"Box"_s, host);

        // Passed with colons and in lower case; the stored pin must still hold the plain form.
        const PinnedAppliance pin = run(service().pinFingerprint(peer, colons(fpA)));
        QCOMPARE(pin.sni, expected);
        QCOMPARE(pin.fingerprint, fpA);
        QCOMPARE(pin.identity, u"box._mebrix._tcp.local"_s);
        QCOMPARE(pin.name, u"Box"_s);
        QCOMPARE(run(service().pinnedFor(peer)), std::optional(pin));
        // The check guards first(), which must not be called on an empty list. If the certificate
        // name was asked for, the question has to go out under the peer's own server name.
        if (!m_device->nameProbes.isEmpty())
            QCOMPARE(m_device->nameProbes.first().sni, sniHostFor(peer));
    }

    // The name "box" is not a ".local" name, so there is nothing to improve and pinning finishes
    // without contacting the device. The matching advertised fingerprint does not cause a probe
    // either.
    void aRealNameNeedsNoProbe()
    {
        const AppliancePeer peer
            = discoveredPeer(u"Box"_s, u"box.local"_s, { { u"device"_s, u"box"_s }, { u"fp"_s, fpA } });
        QCOMPARE(run(service().pinFingerprint(peer, fpA)).sni, OptionalText(u"box"_s));
        QVERIFY(m_device->nameProbes.isEmpty());
        QVERIFY(m_device->fingerprintProbes.isEmpty());
    }

    // A trusted check may improve the pin it finds: "box.local" becomes "box.corp.example" once
    // the device answers under that name with the pinned certificate. The returned pin and the
    // stored one must both carry the new name.
    void trustedCheckLiftsALocalPinName()
    {
        const AppliancePeer peer
            = discoveredPeer(u"Box"_s, u"box.local"_s, { { u"device"_s, u"box.local"_s } });
        const PinnedAppliance old = pinOf(u"box.local"_s, fpA, u"box.local"_s);
        storePin(old);
        m_device->commonName = u"box.corp.example"_s;
        m_device->healthyNames.insert(u"box.corp.example"_s);

        const FingerprintCheck check = run(service().checkFingerprint(peer));
        QCOMPARE(toString(check.status), u"trusted"_s);
        PinnedAppliance lifted = old;
        lifted.sni = u"box.corp.example"_s;
        QCOMPARE(check.pin, std::optional(lifted));
        QCOMPARE(run(service().pinnedFor(peer)), std::optional(lifted)); // same identity, name and time

        // The check above already asked for the certificate name, so the record is cleared first.
        // Lifting an already lifted pin must then change nothing and ask nothing.
        m_device->nameProbes.clear();
        QCOMPARE(run(service().liftPinName(peer, lifted)), lifted);
        QVERIFY(m_device->nameProbes.isEmpty());
    }

    void pinningReusesAPinWithTheSameFingerprint()
    {
        storePin(pinOf(u"10.0.0.7"_s, fpA, std::nullopt)); // paired by hand with the address earlier
        const AppliancePeer peer = discoveredPeer(u"Box"_s, u"box.local"_s, { { u"device"_s, u"box"_s } });

        const PinnedAppliance pin = run(service().pinFingerprint(peer, fpA));
        QCOMPARE(pin.identity, u"10.0.0.7"_s);
        QCOMPARE(pin.sni, OptionalText(u"box"_s)); // lifted with the peer's name
        QCOMPARE(identitiesOf(pins()), QStringList { u"10.0.0.7"_s });
        // Lookup goes by identity, and the peer still says "box". A caller has to relabel the peer
        // with peerFor and the returned pin before using it further.
        QCOMPARE(run(service().pinnedFor(peer)), std::nullopt);
        QCOMPARE(run(service().pinnedFor(peerFor(peer, pin))), std::optional(pin));
        QCOMPARE(run(service().pinWithFingerprint(colons(fpA))), std::optional(pin));
        // Separators alone normalise to nothing, and that must not match any pin.
        QCOMPARE(run(service().pinWithFingerprint(u"::"_s)), std::nullopt);
    }

    // Each row is refused with the same exception: fpB against an advertised fpA, fpB against a
    // stored pin of fpA, and a text too short to be a fingerprint. Replacing a pin therefore needs
    // an explicit unpin first.
    void pinningRefusesWhatWouldWeakenTrust_data()
    {
        QTest::addColumn<QString>("fingerprint");
        QTest::addColumn<OptionalText>("advertised");
        QTest::addColumn<OptionalText>("existingPin");
        QTest::newRow("differs from the advertised") << fpB << OptionalText(fpA) << OptionalText();
        QTest::newRow("would replace the device's pin") << fpB << OptionalText() << OptionalText(fpA);
        QTest::newRow("not a fingerprint") << u"ABCD"_s << OptionalText() << OptionalText();
    }
    void pinningRefusesWhatWouldWeakenTrust()
    {
        QFETCH(QString, fingerprint);
        QFETCH(OptionalText, advertised);
        QFETCH(OptionalText, existingPin);
        PeerAttributes attributes { { u"device"_s, u"box"_s } };
        if (advertised)
            attributes.insert(u"fp"_s, *advertised);
        if (existingPin)
            storePin(pinOf(u"box"_s, *existingPin, std::nullopt));
        const auto before = m_storage->m_memory.values();
        QVERIFY(failureOf<mebrix::transport::AuthPinMismatchException>(
            service().pinFingerprint(discoveredPeer(u"Box"_s, u"box.local"_s, attributes), fingerprint)));
        // The refusal has to come before the first write, so the whole storage, including an
        // existing pin, must be identical afterwards.
        QCOMPARE(m_storage->m_memory.values(), before);
    }

    void unpinRemovesTwinPins()
    {
        storePin(pinOf(u"box"_s, fpA, u"box.local"_s));
        storePin(pinOf(u"10.0.0.7"_s, colons(fpA).toUpper().remove(u':'), std::nullopt));
        storePin(pinOf(u"other"_s, fpB, std::nullopt));
        run(m_store->saveSession(sessionOf(u"10.0.0.7"_s, u"t"_s)));

        run(service().unpin(discoveredPeer(u"Box"_s, u"box.local"_s, { { u"device"_s, u"box"_s } })));
        QCOMPARE(identitiesOf(pins()), QStringList { u"other"_s });
        QCOMPARE(run(m_store->sessionFor(u"10.0.0.7"_s)), std::nullopt);
    }

    void unpinForgetsAnUnreadablePin()
    {
        // Written straight to the storage, past the store, because the store's own pin call would
        // not produce such a record. The index entry is written too, so that the identity is
        // listed as pinned.
        run(m_storage->write(mebrix::trust::pinKey(u"box"_s), u"{\"fp\": \"broken\"}"_s));
        run(m_storage->write(mebrix::trust::pinIndexKey(), u"box"_s));
        run(m_store->saveSession(sessionOf(u"box"_s, u"t"_s)));
        const AppliancePeer peer = discoveredPeer(u"Box"_s, u"box.local"_s, { { u"device"_s, u"box"_s } });
        QVERIFY(failureOf<mebrix::trust::TrustStoreCorruptedException>(service().pinnedFor(peer)));

        // Unpinning must work even though reading the pin fails, or a damaged record could never
        // be cleared. Afterwards the lookup finds nothing instead of throwing.
        run(service().unpin(peer));
        QCOMPARE(run(service().pinnedFor(peer)), std::nullopt);
        QCOMPARE(run(service().sessionFor(peer)), std::nullopt);
    }

    // Three pins share fpA. The one with a real DNS name survives although it is the latest,
    // because the kind of name ranks above the time. The survivor has no session of its own, so it
    // takes over the one from "box-local", and the sessions of the removed pins disappear.
    void mergeKeepsTheBestNamedPinAndMovesTheSession()
    {
        storePin(pinOf(u"box-local"_s, fpA, u"box.local"_s, 1)); // earlier, ".local"
        storePin(pinOf(u"other"_s, fpB, std::nullopt, 1));
        storePin(pinOf(u"box-dns"_s, fpA, u"box.corp.example"_s, 9)); // later, real name
        storePin(pinOf(u"box-ip"_s, fpA, std::nullopt, 2));
        run(m_store->saveSession(sessionOf(u"box-local"_s, u"moved"_s)));
        run(m_store->saveSession(sessionOf(u"box-ip"_s, u"ignored"_s)));
        run(m_store->rememberEndpoint(
            KnownEndpoint { u"box-local"_s, u"Box"_s, u"10.0.0.7"_s, 8443, std::nullopt }));

        // Counts removed pins, "box-local" and "box-ip", not groups of duplicates.
        QCOMPARE(run(service().mergeDuplicatePins()), 2);
        QCOMPARE(identitiesOf(pins()), (QStringList { u"other"_s, u"box-dns"_s }));
        const auto session = run(m_store->sessionFor(u"box-dns"_s));
        QVERIFY(session);
        QCOMPARE(session->token, u"moved"_s); // the first session in survivor order
        QCOMPARE(session->username, u"anna.schmidt"_s);
        QCOMPARE(run(m_store->sessionFor(u"box-local"_s)), std::nullopt);
        QCOMPARE(run(m_store->sessionFor(u"box-ip"_s)), std::nullopt);
        QCOMPARE(run(m_store->lastEndpoint()), std::nullopt); // belonged to a removed pin
        // A second run finds one pin per fingerprint and has nothing left to do.
        QCOMPARE(run(service().mergeDuplicatePins()), 0);
    }

    // Both names end in ".local", so the pin time decides: day 1 beats day 9 even though "late"
    // was stored first. The survivor already has a session, and the other one must not overwrite
    // it.
    void mergeKeepsTheSurvivorsOwnSessionAndPrefersTheEarlierAtEqualRank()
    {
        storePin(pinOf(u"late"_s, fpA, u"late.local"_s, 9));
        storePin(pinOf(u"early"_s, fpA, u"early.local"_s, 1));
        run(m_store->saveSession(sessionOf(u"late"_s, u"late-token"_s)));
        run(m_store->saveSession(sessionOf(u"early"_s, u"early-token"_s)));

        QCOMPARE(run(service().mergeDuplicatePins()), 1);
        QCOMPARE(identitiesOf(pins()), QStringList { u"early"_s });
        QCOMPARE(run(m_store->sessionFor(u"early"_s))->token, u"early-token"_s);
    }

    // Follows one address through the four outcomes in sequence; each step builds on the pin left
    // by the one before, so the order cannot be changed. It starts with a typed fpB while the
    // device presents fpA.
    void manualPairingOutcomes()
    {
        const ManualPairing manual(service());
        ManualPairingTarget target { u"10.0.0.7"_s, u"10.0.0.7"_s, 8443, fpB, std::nullopt };
        m_device->commonName = u"box.corp.example"_s;
        m_device->healthyNames.insert(u"box.corp.example"_s);

        // Typed fingerprint is not what the device presents: nothing is stored.
        ManualPairingResult result = run(manual.pairManually(target));
        QCOMPARE(toString(result.outcome), u"fingerprintMismatch"_s);
        QCOMPARE(result.presentedFingerprint, fpA);
        QCOMPARE(result.typedFingerprint, fpB);
        QCOMPARE(result.pin, std::nullopt);
        QVERIFY(m_storage->m_memory.values().isEmpty());

        target.fingerprint = fpA;
        result = run(manual.pairManually(target));
        QCOMPARE(toString(result.outcome), u"pinned"_s);
        QVERIFY(result.pin);
        QCOMPARE(result.pin->identity, u"10.0.0.7"_s);
        QCOMPARE(result.pin->sni, OptionalText(u"box.corp.example"_s));
        QCOMPARE(run(service().pinnedFor(result.peer)), result.pin);

        // The same input again finds the pin and stores no second one.
        result = run(manual.pairManually(target));
        QCOMPARE(toString(result.outcome), u"alreadyTrusted"_s);
        QCOMPARE(
            m_device->fingerprintProbes.last().sni, OptionalText(u"box.corp.example"_s)); // the pin's name
        QCOMPARE(identitiesOf(pins()), QStringList { u"10.0.0.7"_s });

        // The device now presents another certificate, and the IT team hands out its fingerprint:
        // the existing pin is not replaced behind the user's back.
        m_device->fingerprint = fpB;
        m_device->fingerprintPerName.clear();
        const auto before = m_storage->m_memory.values();
        // Typed and presented fingerprints now agree on fpB, so only the stored pin of fpA stands
        // in the way. The result returns that old pin so the caller can show what was trusted
        // before.
        target.fingerprint = fpB;
        result = run(manual.pairManually(target));
        QCOMPARE(toString(result.outcome), u"certificateChanged"_s);
        QCOMPARE(result.pin->fingerprint, fpA);
        QCOMPARE(m_storage->m_memory.values(), before);
    }

    // The address is new but the certificate is already pinned as "box". The outcome is "pinned"
    // rather than "alreadyTrusted", and the returned peer is relabelled to "box" so that later
    // lookups find the existing pin.
    void manualPairingJoinsAPinOfAnotherIdentity()
    {
        storePin(pinOf(u"box"_s, fpA, u"box.corp.example"_s));
        const ManualPairing manual(service());
        const auto result
            = run(manual.pairManually({ u"10.0.0.7"_s, u"10.0.0.7"_s, 8443, colons(fpA), std::nullopt }));
        QCOMPARE(toString(result.outcome), u"pinned"_s);
        QCOMPARE(result.pin->identity, u"box"_s);
        QCOMPARE(trustIdentityFor(result.peer), u"box"_s);
        QCOMPARE(identitiesOf(pins()), QStringList { u"box"_s });
    }

    void theServiceOutlivesItsHolder()
    {
        // A screen may drop its copy while a call is still running.
        const AppliancePeer peer = discoveredPeer(u"Box"_s, u"box.local"_s, { { u"device"_s, u"box"_s } });
        // The lambda is called at once, so shortLived is destroyed on return while the task lives
        // on. Whatever the rest of the call needs must be kept alive by the task itself and not
        // reached through the service object. The peer is declared outside and outlives the run.
        auto task = [&] {
            PairingService shortLived(m_store, operationsFor(m_device));
            return shortLived.pinFingerprint(peer, fpA);
        }();
        QCOMPARE(run(std::move(task)).identity, u"box"_s);
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPairingService)
#include "test_pairing_service.moc"
