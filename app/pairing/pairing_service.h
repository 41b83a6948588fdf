#pragma once

#include "discovery/appliance_peer.h"
#include "pairing/auth_identity.h"
#include "pairing/fingerprint_check.h"
#include "pairing/pairing_operations.h"
#include "transport/pinned_connection.h"
#include "trust/device_session.h"
#include "trust/known_endpoint.h"
#include "trust/pinned_appliance.h"
#include "trust/trust_store.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <chrono>
#include <memory>
#include <optional>

namespace mebrix::pairing {

// The one place that decides whether a device is trusted and how to reach it: pins a device's
// certificate on first contact (cross-checked with the fingerprint it advertises), picks the best
// TLS server name, signs users in, keeps their sessions, builds the PinnedConnection for every
// other client and merges duplicate pins.
//
// A small value: the trust store and the operations, both shared. Copies are the same service,
// and every call keeps what it uses alive until it ends, so a screen may go away while a call of
// its service is still running. Holds no state besides the store; every call reads it again.
//
//   PairingService service(trust::createTrustStore());
//   auto check = co_await service.checkFingerprint(peer);
//   if (check.status == FingerprintCheckStatus::verified) {
//       auto pin = co_await service.pinFingerprint(peer, check.presented);
//       peer = peerFor(peer, pin);
//   }
//   co_await service.login(peer, user, password);
//   transport::PinnedConnection connection = co_await service.connectionFor(peer);
class PairingService {
public:
    using Peer = discovery::AppliancePeer;
    using Pin = trust::PinnedAppliance;
    using milliseconds = std::chrono::milliseconds;

    explicit PairingService(std::shared_ptr<trust::TrustStore> store, PairingOperations operations = {});

    const std::shared_ptr<trust::TrustStore>& store() const { return m_store; }

    // The pin of trustIdentityFor(peer), or none; throws TrustStoreCorruptedException when the
    // stored pin is unreadable.
    QCoro::Task<std::optional<Pin>> pinnedFor(Peer peer) const;
    QCoro::Task<std::optional<trust::DeviceSession>> sessionFor(Peer peer) const;
    QCoro::Task<std::optional<trust::KnownEndpoint>> lastEndpoint() const;

    // The connection for every authorized request; remembers it as the last endpoint (a failure
    // to store that is ignored). Throws AuthNotPinnedException / AuthNotLoggedInException.
    // Whether the session has expired is the caller's question.
    QCoro::Task<transport::PinnedConnection> connectionFor(Peer peer) const;
    // An authorized GET over the peer's connection (without remembering the endpoint).
    QCoro::Task<QJsonValue> authorizedGet(
        Peer peer, QString path, milliseconds timeout = milliseconds(10000)) const;
    // GET /api/v1/auth/me: who the stored session belongs to.
    QCoro::Task<AuthIdentity> whoAmI(Peer peer, milliseconds timeout = milliseconds(10000)) const;

    // Signs in over the pinned connection (the password travels only to the pinned certificate)
    // and stores the session under the pin's identity. Throws AuthNotPinnedException without pin.
    QCoro::Task<trust::DeviceSession> login(Peer peer, QString username, QString password) const;
    // Deletes the peer's session; the pin stays.
    QCoro::Task<> signOut(Peer peer) const;
    // Removes the peer's pin, every other pin with the same fingerprint, and their sessions.
    QCoro::Task<> unpin(Peer peer) const;

    // The normalised fingerprint the peer presents for server name `sni` (sniHostFor(peer) when
    // none). Probe failures (FingerprintProbeException family) go to the caller.
    QCoro::Task<QString> fetchCertificateFingerprint(Peer peer, std::optional<QString> sni = std::nullopt,
        milliseconds timeout = milliseconds(5000)) const;
    // Compares what the peer presents with its pin (`pin`, else the stored one) or, without pin,
    // with the fingerprint it advertises. A trusted pin may come back with a better server name.
    QCoro::Task<FingerprintCheck> checkFingerprint(Peer peer, std::optional<Pin> pin = std::nullopt) const;
    // The first pin (index order) carrying this fingerprint, or none.
    QCoro::Task<std::optional<Pin>> pinWithFingerprint(QString fingerprint) const;
    // Pins `fingerprint` (normally FingerprintCheck::presented) for the peer and returns the pin
    // in force. When another pin already carries it, that one is returned (possibly with a better
    // name) and nothing new is stored: continue with peerFor(peer, result). Refuses (throws
    // AuthPinMismatchException, stores nothing) a fingerprint that is not 64 hex digits, that
    // differs from what the peer advertises, or that would replace the peer's existing pin.
    QCoro::Task<Pin> pinFingerprint(
        Peer peer, QString fingerprint, milliseconds timeout = milliseconds(5000)) const;
    // A pin without a server name or with a ".local" one is stored again with a better name when
    // the naming rule finds one; otherwise it comes back unchanged.
    QCoro::Task<Pin> liftPinName(Peer peer, Pin pin, milliseconds timeout = milliseconds(5000)) const;
    // Keeps one pin per fingerprint (the best-named, then the earliest) and moves a session of a
    // removed pin over when the survivor has none. Returns the number of pins removed.
    QCoro::Task<int> mergeDuplicatePins() const;

private:
    // The server name for a new or lifted pin: sniHostFor(peer), unless that is none or ".local"
    // and the certificate's common name is a real name under which the same certificate and the
    // device's service answer. Never fails.
    QCoro::Task<std::optional<QString>> _pinningNameFor(
        Peer peer, QString fingerprint, milliseconds timeout) const;

    struct Parts {
        Pin pin;
        transport::PinnedConnection connection;
    };
    QCoro::Task<Parts> connectionParts(Peer peer) const;

    static QCoro::Task<std::optional<Pin>> doPinnedFor(PairingService self, Peer peer);
    static QCoro::Task<std::optional<trust::DeviceSession>> doSessionFor(PairingService self, Peer peer);
    static QCoro::Task<std::optional<trust::KnownEndpoint>> doLastEndpoint(PairingService self);
    static QCoro::Task<Parts> doConnectionParts(PairingService self, Peer peer);
    static QCoro::Task<transport::PinnedConnection> doConnectionFor(PairingService self, Peer peer);
    static QCoro::Task<QJsonValue> doAuthorizedGet(
        PairingService self, Peer peer, QString path, milliseconds timeout);
    static QCoro::Task<AuthIdentity> doWhoAmI(PairingService self, Peer peer, milliseconds timeout);
    static QCoro::Task<trust::DeviceSession> doLogin(
        PairingService self, Peer peer, QString username, QString password);
    static QCoro::Task<> doSignOut(PairingService self, Peer peer);
    static QCoro::Task<> doUnpin(PairingService self, Peer peer);
    static QCoro::Task<QString> doFetchCertificateFingerprint(
        PairingService self, Peer peer, std::optional<QString> sni, milliseconds timeout);
    static QCoro::Task<FingerprintCheck> doCheckFingerprint(
        PairingService self, Peer peer, std::optional<Pin> pin);
    static QCoro::Task<std::optional<Pin>> doPinWithFingerprint(PairingService self, QString fingerprint);
    static QCoro::Task<Pin> doPinFingerprint(
        PairingService self, Peer peer, QString fingerprint, milliseconds timeout);
    static QCoro::Task<Pin> doLiftPinName(PairingService self, Peer peer, Pin pin, milliseconds timeout);
    static QCoro::Task<int> doMergeDuplicatePins(PairingService self);
    static QCoro::Task<std::optional<QString>> doPinningNameFor(
        PairingService self, Peer peer, QString fingerprint, milliseconds timeout);

    std::shared_ptr<trust::TrustStore> m_store;
    std::shared_ptr<const PairingOperations> m_operations;
};

} // namespace mebrix::pairing
