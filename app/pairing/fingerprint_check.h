#pragma once

#include "trust/pinned_appliance.h"

#include <QString>
#include <optional>

namespace mebrix::pairing {

enum class FingerprintCheckStatus {
    trusted, // a pin exists and the device presents it
    changed, // a pin exists and the device presents another certificate
    verified, // no pin; the device presents the fingerprint it advertises
    mismatch, // no pin; the device presents another fingerprint than it advertises
    noAdvertisedFingerprint, // no pin and nothing advertised: trust on first use
};

// "trusted", "changed", … (for logs and test output).
QString toString(FingerprintCheckStatus status);

// What checking a device's certificate found.
struct FingerprintCheck {
    FingerprintCheckStatus status = FingerprintCheckStatus::noAdvertisedFingerprint;
    QString presented; // normalised
    std::optional<QString> advertised; // normalised; none when the peer advertises nothing
    // trusted: the pin in force (after a possible name lift); changed: the stored pin; else none.
    std::optional<trust::PinnedAppliance> pin;
};

} // namespace mebrix::pairing
