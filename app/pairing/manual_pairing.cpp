/*
 * Pairs a device by comparing the typed, the presented and, where there is one, the pinned
 * fingerprint. The pin is looked up first, because its server name steers the probe; the typed
 * fingerprint is checked before any step that pins or lifts. Exceptions of the service calls are
 * not caught here and reach whoever awaits the result.
 */
#include "pairing/manual_pairing.h"

#include "pairing/pairing_payload.h"
#include "pairing/peer_identity.h"

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

namespace {
// Passed anew to the probe and to the pin or lift step after it, so it limits single calls, not
// the whole run.
const std::chrono::milliseconds manualTimeout { 8000 };
}

QString toString(ManualPairingOutcome outcome)
{
    switch (outcome) {
    case ManualPairingOutcome::pinned:
        return u"pinned"_s;
    case ManualPairingOutcome::alreadyTrusted:
        return u"alreadyTrusted"_s;
    case ManualPairingOutcome::fingerprintMismatch:
        return u"fingerprintMismatch"_s;
    case ManualPairingOutcome::certificateChanged:
        break;
    }
    return u"certificateChanged"_s;
}

ManualPairing::ManualPairing(PairingService service)
    : m_service(std::move(service))
{
}

QCoro::Task<ManualPairingResult> ManualPairing::pairManually(ManualPairingTarget target) const
{
    // run is static and gets its own copy of the service, so the coroutine does not depend on this
    // object staying alive.
    return run(m_service, std::move(target));
}

QCoro::Task<ManualPairingResult> ManualPairing::run(PairingService service, ManualPairingTarget target)
{
    // Awaited calls stand in statements of their own (GCC 12 and temporaries in co_await).
    const discovery::AppliancePeer peer = target.toPeer();
    auto pinLookup = service.pinnedFor(peer);
    const std::optional<trust::PinnedAppliance> pin = co_await std::move(pinLookup);

    ManualPairingResult result;
    result.peer = peer;
    result.typedFingerprint = target.fingerprint;
    // A server name stored in the pin wins over the typed one.
    const std::optional<QString> serverName = pin && pin->sni ? pin->sni : target.sni;
    auto probing = service.fetchCertificateFingerprint(peer, serverName, manualTimeout);
    result.presentedFingerprint = co_await std::move(probing);

    // Guards all branches below. A mistyped fingerprint ends here even for a pinned device, and
    // result.pin then stays empty.
    if (!fingerprintMatches(result.presentedFingerprint, target.fingerprint)) {
        result.outcome = ManualPairingOutcome::fingerprintMismatch;
        co_return result;
    }
    if (!pin) {
        // The presented text is stored; it equals the typed one after normalising.
        auto pinning = service.pinFingerprint(peer, result.presentedFingerprint, manualTimeout);
        const trust::PinnedAppliance pinned = co_await std::move(pinning);
        result.outcome = ManualPairingOutcome::pinned;
        result.peer = peerFor(peer, pinned);
        result.pin = pinned;
        co_return result;
    }
    // Typed and presented agree by now, so this tests the old pin against both.
    if (fingerprintMatches(pin->fingerprint, result.presentedFingerprint)) {
        const trust::PinnedAppliance current = *pin;
        auto lifting = service.liftPinName(peer, current, manualTimeout);
        const trust::PinnedAppliance lifted = co_await std::move(lifting);
        result.outcome = ManualPairingOutcome::alreadyTrusted;
        result.peer = peerFor(peer, lifted);
        result.pin = lifted;
        co_return result;
    }
    // The old pin is handed back unchanged, and result.peer stays the peer built from the typed
    // target.
    result.outcome = ManualPairingOutcome::certificateChanged;
    result.pin = pin;
    co_return result;
}

} // namespace mebrix::pairing
