/*
 * Pins appliance certificates, keeps user sessions and builds pinned connections from the two. The
 * trust store holds what lasts, while PairingOperations does the network calls. The asynchronous
 * members pass a copy of the service to static coroutines, which read the store afresh. Pins and
 * sessions are tied together by an identity string, taken from the peer or from its pin. A peer
 * has to be pinned before login can store a session, and connectionParts needs both before
 * connectionFor or authorizedGet can work. checkFingerprint and pinFingerprint go through
 * liftPinName for an already pinned certificate, so a poor server name can improve later.
 */
#include "pairing/pairing_service.h"

#include "pairing/pairing_errors.h"
#include "pairing/pairing_payload.h"
#include "pairing/peer_address.h"
#include "pairing/peer_identity.h"
#include "pairing/sni_candidate.h"
#include "transport/auth_exception.h"
#include "trust/trust_store_corrupted_exception.h"

#include <QDateTime>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

using discovery::AppliancePeer;
using trust::DeviceSession;
using trust::KnownEndpoint;
using trust::PinnedAppliance;

namespace {

// Limits the login request, while checkTimeout limits the probes of checkFingerprint; the other
// calls take their limit from the caller.
const std::chrono::milliseconds signInTimeout { 10000 };
const std::chrono::milliseconds checkTimeout { 5000 };

// The suffix test ignores case and includes the dot: "box.LOCAL" is local, "mylocal" is not.
bool isLocalName(const QString& name)
{
    return name.endsWith(u".local"_s, Qt::CaseInsensitive);
}

// A name that is worth keeping: present and not an mDNS ".local" name.
bool isRealName(const std::optional<QString>& name)
{
    // The empty test is needed because an empty string is not a ".local" name either and would
    // otherwise pass as real.
    return name && !name->isEmpty() && !isLocalName(*name);
}

// 2: a real name, 1: a ".local" name, 0: none.
int nameRank(const std::optional<QString>& name)
{
    // mergeDuplicatePins sorts by this rank in descending order, so a higher number means a better
    // claim to survive.
    if (!name || name->isEmpty())
        return 0;
    return isLocalName(*name) ? 1 : 2;
}

// The name stored with the pin wins over what the peer currently suggests, because the pinned
// certificate was accepted under that name and a TLS server may choose its certificate by server
// name.
std::optional<QString> sniFor(const PinnedAppliance& pin, const AppliancePeer& peer)
{
    return pin.sni ? pin.sni : sniHostFor(peer);
}

} // namespace

// The operations sit behind a shared pointer to const, so copying the service for each call costs
// two reference counts and the copies cannot change them for one another.
PairingService::PairingService(std::shared_ptr<trust::TrustStore> store, PairingOperations operations)
    : m_store(std::move(store))
    , m_operations(std::make_shared<const PairingOperations>(std::move(operations)))
{
}

// Every public operation runs on a copy of the service, so that store and operations outlive it.

QCoro::Task<std::optional<PinnedAppliance>> PairingService::pinnedFor(Peer peer) const
{
    // The static coroutine takes the service by value, which places the copy in the coroutine
    // frame. A member coroutine would keep just the this pointer, which dangles once the caller's
    // service is destroyed during a suspension.
    return doPinnedFor(*this, std::move(peer));
}

QCoro::Task<std::optional<DeviceSession>> PairingService::sessionFor(Peer peer) const
{
    return doSessionFor(*this, std::move(peer));
}

QCoro::Task<std::optional<KnownEndpoint>> PairingService::lastEndpoint() const
{
    return doLastEndpoint(*this);
}

QCoro::Task<transport::PinnedConnection> PairingService::connectionFor(Peer peer) const
{
    return doConnectionFor(*this, std::move(peer));
}

QCoro::Task<QJsonValue> PairingService::authorizedGet(Peer peer, QString path, milliseconds timeout) const
{
    return doAuthorizedGet(*this, std::move(peer), std::move(path), timeout);
}

QCoro::Task<AuthIdentity> PairingService::whoAmI(Peer peer, milliseconds timeout) const
{
    return doWhoAmI(*this, std::move(peer), timeout);
}

QCoro::Task<DeviceSession> PairingService::login(Peer peer, QString username, QString password) const
{
    return doLogin(*this, std::move(peer), std::move(username), std::move(password));
}

QCoro::Task<> PairingService::signOut(Peer peer) const
{
    return doSignOut(*this, std::move(peer));
}

QCoro::Task<> PairingService::unpin(Peer peer) const
{
    return doUnpin(*this, std::move(peer));
}

QCoro::Task<QString> PairingService::fetchCertificateFingerprint(
    Peer peer, std::optional<QString> sni, milliseconds timeout) const
{
    return doFetchCertificateFingerprint(*this, std::move(peer), std::move(sni), timeout);
}

QCoro::Task<FingerprintCheck> PairingService::checkFingerprint(Peer peer, std::optional<Pin> pin) const
{
    return doCheckFingerprint(*this, std::move(peer), std::move(pin));
}

QCoro::Task<std::optional<PinnedAppliance>> PairingService::pinWithFingerprint(QString fingerprint) const
{
    return doPinWithFingerprint(*this, std::move(fingerprint));
}

QCoro::Task<PinnedAppliance> PairingService::pinFingerprint(
    Peer peer, QString fingerprint, milliseconds timeout) const
{
    return doPinFingerprint(*this, std::move(peer), std::move(fingerprint), timeout);
}

QCoro::Task<PinnedAppliance> PairingService::liftPinName(Peer peer, Pin pin, milliseconds timeout) const
{
    return doLiftPinName(*this, std::move(peer), std::move(pin), timeout);
}

QCoro::Task<int> PairingService::mergeDuplicatePins() const
{
    return doMergeDuplicatePins(*this);
}

QCoro::Task<std::optional<QString>> PairingService::_pinningNameFor(
    Peer peer, QString fingerprint, milliseconds timeout) const
{
    return doPinningNameFor(*this, std::move(peer), std::move(fingerprint), timeout);
}

QCoro::Task<PairingService::Parts> PairingService::connectionParts(Peer peer) const
{
    return doConnectionParts(*this, std::move(peer));
}

// --- look-ups ---
//
// GCC 12 destroys temporaries of a co_await full-expression twice, so every awaited call below
// is made in a statement of its own, from named values, and only the task is awaited.

QCoro::Task<std::optional<PinnedAppliance>> PairingService::doPinnedFor(PairingService self, Peer peer)
{
    // Look-ups by peer go through trustIdentityFor, the same function that names a new pin in
    // doPinFingerprint; a different key here would miss stored pins.
    const QString identity = trustIdentityFor(peer);
    auto reading = self.m_store->pinFor(identity);
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<DeviceSession>> PairingService::doSessionFor(PairingService self, Peer peer)
{
    const QString identity = trustIdentityFor(peer);
    auto reading = self.m_store->sessionFor(identity);
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<KnownEndpoint>> PairingService::doLastEndpoint(PairingService self)
{
    auto reading = self.m_store->lastEndpoint();
    co_return co_await std::move(reading);
}

// --- connections ---

QCoro::Task<PairingService::Parts> PairingService::doConnectionParts(PairingService self, Peer peer)
{
    // The pin is checked before the session, so a device that has neither is reported as not
    // pinned, which is the step the user has to do first.
    auto pinLookup = self.pinnedFor(peer);
    const std::optional<PinnedAppliance> pin = co_await std::move(pinLookup);
    if (!pin)
        throw notPinnedError();
    auto sessionLookup = self.sessionFor(peer);
    const std::optional<DeviceSession> session = co_await std::move(sessionLookup);
    if (!session)
        throw notLoggedInError();
    Parts parts;
    parts.pin = *pin;
    // The connection goes to the probe host, often an address, while the server name travels
    // separately in sni; the fingerprint ties both to the pinned certificate.
    parts.connection.host = probeHostFor(peer);
    parts.connection.port = peer.port;
    parts.connection.sni = sniFor(*pin, peer);
    parts.connection.fingerprint = pin->fingerprint;
    parts.connection.token = session->token;
    co_return parts;
}

QCoro::Task<transport::PinnedConnection> PairingService::doConnectionFor(PairingService self, Peer peer)
{
    // This await stays outside the try block below, so a missing pin or session still reaches the
    // caller and just the storing of the endpoint may fail silently.
    auto building = self.connectionParts(peer);
    const Parts parts = co_await std::move(building);
    KnownEndpoint endpoint;
    endpoint.identity = parts.pin.identity;
    endpoint.name = peer.displayName();
    // Host and server name are saved as resolved here, not as the peer listed them, so toPeer can
    // later rebuild a peer that leads to the same host.
    endpoint.host = parts.connection.host;
    endpoint.port = parts.connection.port;
    endpoint.sni = parts.connection.sni;
    try {
        auto remembering = self.m_store->rememberEndpoint(endpoint);
        co_await std::move(remembering);
    } catch (...) {
        // Only a convenience for the next start; the connection itself is fine.
    }
    co_return parts.connection;
}

QCoro::Task<QJsonValue> PairingService::doAuthorizedGet(
    PairingService self, Peer peer, QString path, milliseconds timeout)
{
    // Uses connectionParts instead of connectionFor, because the latter would write to the store
    // on each request.
    auto building = self.connectionParts(peer);
    const Parts parts = co_await std::move(building);
    const transport::DeviceRequest request = transport::DeviceRequest::to(parts.connection, path, timeout);
    auto getting = self.m_operations->authorizedGet(request);
    co_return co_await std::move(getting);
}

QCoro::Task<AuthIdentity> PairingService::doWhoAmI(PairingService self, Peer peer, milliseconds timeout)
{
    const QString path = u"/api/v1/auth/me"_s;
    auto getting = self.authorizedGet(peer, path, timeout);
    const QJsonValue answer = co_await std::move(getting);
    if (auto identity = AuthIdentity::tryFrom(answer))
        co_return *identity;
    // The request itself succeeded, hence status 200; the exception reports that the body could
    // not be read as an identity.
    throw transport::AuthServerException(200, u"Antwort von /me unverstaendlich."_s);
}

// --- sessions ---

QCoro::Task<DeviceSession> PairingService::doLogin(
    PairingService self, Peer peer, QString username, QString password)
{
    auto pinLookup = self.pinnedFor(peer);
    const std::optional<PinnedAppliance> pin = co_await std::move(pinLookup);
    if (!pin)
        throw notPinnedError();
    // The request is filled in here rather than through connectionParts, which would throw for a
    // user who has no session yet.
    LoginRequest request;
    request.host = probeHostFor(peer);
    request.port = peer.port;
    request.pinnedFingerprint = pin->fingerprint;
    request.sniHost = sniFor(*pin, peer);
    request.timeout = signInTimeout;
    // The username is copied, not moved, because it is needed again below as the fallback for the
    // session; the password is not needed again and is moved.
    request.username = username;
    request.password = std::move(password);
    auto signingIn = self.m_operations->loginDevice(std::move(request));
    // A failed sign-in throws here, before the store is touched, so a session saved earlier stays
    // as it was.
    const DeviceToken token = co_await std::move(signingIn);

    DeviceSession session;
    session.identity = pin->identity;
    session.token = token.token;
    // The name the device reports takes precedence over the typed one; a missing or empty report
    // falls back to what the user entered.
    session.username = token.username && !token.username->isEmpty() ? *token.username : username;
    session.expiresAt = token.expiresAt;
    // Unlike remembering an endpoint, a failure to save is passed on: without the stored session,
    // connectionParts would refuse the next request.
    auto saving = self.m_store->saveSession(session);
    co_await std::move(saving);
    co_return session;
}

QCoro::Task<> PairingService::doSignOut(PairingService self, Peer peer)
{
    const QString identity = trustIdentityFor(peer);
    auto forgetting = self.m_store->forgetSession(identity);
    co_await std::move(forgetting);
}

QCoro::Task<> PairingService::doUnpin(PairingService self, Peer peer)
{
    const QString identity = trustIdentityFor(peer);
    std::optional<PinnedAppliance> pin;
    // Just the corruption exception is swallowed. In that case pin stays empty, the search for
    // duplicates is skipped for lack of a fingerprint, and the peer's own identity is still
    // forgotten at the end.
    try {
        auto reading = self.m_store->pinFor(identity);
        pin = co_await std::move(reading);
    } catch (const trust::TrustStoreCorruptedException&) {
        // An unreadable pin must still be removable: forgetting it is how it gets repaired.
    }
    if (pin) {
        const QString fingerprint = PairingPayload::normalizeFingerprint(pin->fingerprint);
        auto listing = self.m_store->allPins();
        const QList<PinnedAppliance> pins = co_await std::move(listing);
        // The loop walks a list fetched beforehand, so forgetting entries in the store does not
        // disturb the iteration. Both sides are normalised, so a difference in notation does not
        // hide a duplicate.
        for (const PinnedAppliance& other : pins) {
            if (PairingPayload::normalizeFingerprint(other.fingerprint) != fingerprint)
                continue;
            auto forgetting = self.m_store->forget(other.identity);
            co_await std::move(forgetting);
        }
    }
    // Runs in every case that gets this far: no pin, an unreadable pin, or a pin the loop has
    // already removed. The store can therefore be asked to forget an identity that is already
    // gone.
    auto forgetting = self.m_store->forget(identity);
    co_await std::move(forgetting);
}

// --- certificates and pins ---

QCoro::Task<QString> PairingService::doFetchCertificateFingerprint(
    PairingService self, Peer peer, std::optional<QString> sni, milliseconds timeout)
{
    const QString host = probeHostFor(peer);
    // An explicit server name overrides the peer's own; checkFingerprint uses this to probe under
    // the name saved in the pin.
    const std::optional<QString> serverName = sni ? sni : sniHostFor(peer);
    auto probing = self.m_operations->fetchServerFingerprint(host, peer.port, serverName, timeout);
    const QString presented = co_await std::move(probing);
    co_return PairingPayload::normalizeFingerprint(presented);
}

QCoro::Task<FingerprintCheck> PairingService::doCheckFingerprint(
    PairingService self, Peer peer, std::optional<Pin> pin)
{
    // A pin given by the caller is used as it is, without reading the store; the comparison and
    // the lifting below then work on that value.
    if (!pin) {
        auto pinLookup = self.pinnedFor(peer);
        pin = co_await std::move(pinLookup);
    }

    FingerprintCheck check;
    // Probing under the pinned name matters when a server holds several certificates: another name
    // could bring up a different one and make an unchanged device look changed.
    const std::optional<QString> pinName = pin ? pin->sni : std::nullopt;
    auto probing = self.fetchCertificateFingerprint(peer, pinName, checkTimeout);
    check.presented = co_await std::move(probing);
    const QString advertised
        = PairingPayload::normalizeFingerprint(peer.advertisedFingerprint().value_or(QString()));
    // The field stays unset when nothing is advertised, so the caller can tell a missing
    // fingerprint from one that differs.
    if (!advertised.isEmpty())
        check.advertised = advertised;

    // Without a pin the advertisement decides: none gives noAdvertisedFingerprint, an equal one
    // verified, a different one mismatch. Nothing is stored in these cases; pinning is a separate
    // call.
    if (!pin) {
        if (advertised.isEmpty())
            check.status = FingerprintCheckStatus::noAdvertisedFingerprint;
        else if (fingerprintMatches(advertised, check.presented))
            check.status = FingerprintCheckStatus::verified;
        else
            check.status = FingerprintCheckStatus::mismatch;
        co_return check;
    }
    // Once a pin exists it alone decides. A different advertised fingerprint is reported in the
    // result but does not alter the status.
    if (fingerprintMatches(pin->fingerprint, check.presented)) {
        check.status = FingerprintCheckStatus::trusted;
        const PinnedAppliance current = *pin;
        // The lifted pin replaces the old one in the result, so the caller continues with the
        // stored server name. Lifting waits until the fingerprint has matched, since it may write
        // the pin back.
        auto lifting = self.liftPinName(peer, current, checkTimeout);
        const PinnedAppliance lifted = co_await std::move(lifting);
        check.pin = lifted;
    } else {
        check.status = FingerprintCheckStatus::changed;
        // The old pin is returned untouched; replacing it takes an unpin followed by a new
        // pinning.
        check.pin = pin;
    }
    co_return check;
}

QCoro::Task<std::optional<PinnedAppliance>> PairingService::doPinWithFingerprint(
    PairingService self, QString fingerprint)
{
    const QString wanted = PairingPayload::normalizeFingerprint(fingerprint);
    // An empty value has to stop here, or it would match a stored pin whose fingerprint also
    // normalises to empty.
    if (wanted.isEmpty())
        co_return std::nullopt;
    auto listing = self.m_store->allPins();
    const QList<PinnedAppliance> pins = co_await std::move(listing);
    for (const PinnedAppliance& pin : pins) {
        if (PairingPayload::normalizeFingerprint(pin.fingerprint) == wanted)
            co_return pin;
    }
    co_return std::nullopt;
}

QCoro::Task<PinnedAppliance> PairingService::doPinFingerprint(
    PairingService self, Peer peer, QString fingerprint, milliseconds timeout)
{
    const QString normalized = PairingPayload::normalizeFingerprint(fingerprint);
    // Checks the length after normalising, so a fingerprint with 63 or 65 remaining characters is
    // refused before any store or network access.
    if (normalized.size() != 64)
        throw transport::AuthPinMismatchException(u"Fingerprint ohne 64 Hex-Zeichen, nichts gepinnt."_s);
    // The advertised fingerprint is the only cross-check of trust on first use: never pin past it.
    const QString advertised
        = PairingPayload::normalizeFingerprint(peer.advertisedFingerprint().value_or(QString()));
    // An empty advertisement skips this check, so a peer that advertises nothing can still be
    // pinned; it is then up to the caller to have the fingerprint confirmed.
    if (!advertised.isEmpty() && advertised != normalized)
        throw transport::AuthPinMismatchException(
            u"Fingerprint weicht vom annoncierten ab, nichts gepinnt."_s);

    // This search has to come before the look-up of the peer's own pin. Pairing the same device
    // again finds its pin here and returns it, whereas the later check would reject it as already
    // pinned.
    auto searching = self.pinWithFingerprint(normalized);
    const std::optional<PinnedAppliance> existing = co_await std::move(searching);
    if (existing) {
        const PinnedAppliance current = *existing;
        auto lifting = self.liftPinName(peer, current, timeout);
        co_return co_await std::move(lifting);
    }

    // A device that presents another certificate than its pin is no first contact: replacing the
    // pin is the user's explicit decision (unpin), never a side effect of pairing.
    const QString identity = trustIdentityFor(peer);
    // Reaching a pin here means its fingerprint differs, since an equal one would have been found
    // by the search above.
    auto ownLookup = self.m_store->pinFor(identity);
    const std::optional<PinnedAppliance> own = co_await std::move(ownLookup);
    if (own)
        throw transport::AuthPinMismatchException(
            u"Fuer dieses Geraet ist ein anderer Fingerprint gepinnt."_s);

    PinnedAppliance pin;
    pin.identity = identity;
    pin.fingerprint = normalized;
    pin.name = peer.displayName();
    // A peer without a display name is listed under its identity.
    if (pin.name.isEmpty())
        pin.name = identity;
    pin.pinnedAt = QDateTime::currentDateTimeUtc();
    // The name is settled before the pin is written, so the store gets one complete entry instead
    // of a pin that is corrected afterwards.
    auto naming = self._pinningNameFor(peer, normalized, timeout);
    pin.sni = co_await std::move(naming);
    auto storing = self.m_store->pin(pin);
    co_await std::move(storing);
    co_return pin;
}

QCoro::Task<PinnedAppliance> PairingService::doLiftPinName(
    PairingService self, Peer peer, Pin pin, milliseconds timeout)
{
    // A real name is final: it is returned without network or store access, which keeps repeated
    // checks of a well-named pin cheap.
    if (isRealName(pin.sni))
        co_return pin;
    auto naming = self._pinningNameFor(peer, pin.fingerprint, timeout);
    const std::optional<QString> name = co_await std::move(naming);
    // The store is written just when the name changes. The result may still be a ".local" name,
    // for example when the pin had none and the peer offers nothing better.
    if (!name || name == pin.sni)
        co_return pin;
    PinnedAppliance lifted = pin;
    lifted.sni = name;
    auto storing = self.m_store->pin(lifted);
    co_await std::move(storing);
    co_return lifted;
}

// Tries the peer's own name first and the certificate's common name second. The second path makes
// up to three network calls, each with the full timeout, so 5000 ms can add up to 15 seconds.
QCoro::Task<std::optional<QString>> PairingService::doPinningNameFor(
    PairingService self, Peer peer, QString fingerprint, milliseconds timeout)
{
    const std::optional<QString> start = sniHostFor(peer);
    if (isRealName(start))
        co_return start;

    const QString host = probeHostFor(peer);
    const PairingOperations& operations = *self.m_operations;
    try {
        auto reading = operations.fetchServerCertificateName(host, peer.port, start, timeout);
        const std::optional<QString> certificateName = co_await std::move(reading);
        const std::optional<QString> commonName = sniCandidate(certificateName);
        // Stops early when the certificate offers no usable name or repeats the start name in
        // different case; probing again under the same name would tell nothing new.
        if (!commonName || (start && commonName->compare(*start, Qt::CaseInsensitive) == 0))
            co_return start;
        // The name only counts when the same certificate and the device's own service answer to it.
        auto probing = operations.fetchServerFingerprint(host, peer.port, commonName, timeout);
        const QString presented = co_await std::move(probing);
        // A server may answer an unfamiliar name with another certificate. Storing such a name
        // would make later connections fail against the pinned fingerprint.
        if (!fingerprintMatches(presented, fingerprint))
            co_return start;
        HealthProbe probe;
        probe.host = host;
        probe.port = peer.port;
        probe.pinnedFingerprint = PairingPayload::normalizeFingerprint(fingerprint);
        probe.sniHost = commonName;
        probe.timeout = timeout;
        auto asking = operations.answersAsMebrix(probe);
        // Both a refusal and an exception end at the last return, so an unconfirmed common name is
        // not used.
        if (co_await std::move(asking))
            co_return commonName;
    } catch (...) {
        // The naming rule never fails; the start name is always usable.
    }
    co_return start;
}

// --- housekeeping ---

QCoro::Task<int> PairingService::doMergeDuplicatePins(PairingService self)
{
    auto listing = self.m_store->allPins();
    const QList<PinnedAppliance> pins = co_await std::move(listing);
    // QHash has no defined iteration order, so this list records each fingerprint at its first
    // appearance and makes the merge run in store order.
    QStringList order;
    QHash<QString, QList<PinnedAppliance>> groups;
    for (const PinnedAppliance& pin : pins) {
        const QString fingerprint = PairingPayload::normalizeFingerprint(pin.fingerprint);
        if (!groups.contains(fingerprint))
            order.append(fingerprint);
        groups[fingerprint].append(pin);
    }

    int removed = 0;
    for (const QString& fingerprint : order) {
        QList<PinnedAppliance> group = groups.value(fingerprint);
        if (group.size() < 2)
            continue;
        // Puts the survivor first: better name rank, then earlier pinning, then store order, which
        // the stable sort keeps for ties. With A (".local"), B and C (real names) pinned in that
        // order, the result is B, C, A and B survives.
        std::stable_sort(group.begin(), group.end(), [](const PinnedAppliance& a, const PinnedAppliance& b) {
            const int rankA = nameRank(a.sni);
            const int rankB = nameRank(b.sni);
            if (rankA != rankB)
                return rankA > rankB;
            return a.pinnedAt < b.pinnedAt;
        });
        const QString keptIdentity = group.first().identity;
        auto keptLookup = self.m_store->sessionFor(keptIdentity);
        const std::optional<DeviceSession> keptSession = co_await std::move(keptLookup);
        // Starting from the survivor's own session means no look-up happens in the loop when it
        // has one, and that session is kept.
        std::optional<DeviceSession> found = keptSession;
        for (qsizetype i = 1; i < group.size(); ++i) {
            const QString identity = group.at(i).identity;
            // The session has to be read before the pin is forgotten, because forgetting removes
            // it too. The first one found in sort order wins; sessions of later pins are dropped
            // unread.
            if (!found) {
                auto lookup = self.m_store->sessionFor(identity);
                found = co_await std::move(lookup);
            }
            auto forgetting = self.m_store->forget(identity);
            co_await std::move(forgetting);
            ++removed;
        }
        // Moves a session just when the survivor had none. If B survives and only A had a session,
        // A's session is saved again under B's identity, with token and expiry unchanged.
        if (found && !keptSession) {
            DeviceSession moved = *found;
            moved.identity = keptIdentity;
            auto saving = self.m_store->saveSession(moved);
            co_await std::move(saving);
        }
    }
    co_return removed;
}

} // namespace mebrix::pairing
