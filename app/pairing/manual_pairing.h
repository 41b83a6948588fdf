#pragma once

#include "discovery/appliance_peer.h"
#include "pairing/manual_pairing_target.h"
#include "pairing/pairing_service.h"
#include "trust/pinned_appliance.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace mebrix::pairing {

enum class ManualPairingOutcome {
    pinned, // the device presented the typed fingerprint and is pinned now
    alreadyTrusted, // it was pinned with this fingerprint before
    fingerprintMismatch, // it presented another fingerprint than the typed one: nothing stored
    certificateChanged, // it presented the typed one, but its pin carries another: nothing stored
};

QString toString(ManualPairingOutcome outcome);

struct ManualPairingResult {
    ManualPairingOutcome outcome = ManualPairingOutcome::fingerprintMismatch;
    discovery::AppliancePeer peer; // the peer to continue with (sign-in, connection)
    QString presentedFingerprint;
    QString typedFingerprint;
    std::optional<trust::PinnedAppliance> pin; // none for fingerprintMismatch
};

// Pairing for networks where discovery does not work: nothing is stored unless the device at the
// typed address presents exactly the typed fingerprint.
class ManualPairing {
public:
    explicit ManualPairing(PairingService service);

    QCoro::Task<ManualPairingResult> pairManually(ManualPairingTarget target) const;

private:
    static QCoro::Task<ManualPairingResult> run(PairingService service, ManualPairingTarget target);

    PairingService m_service;
};

} // namespace mebrix::pairing
