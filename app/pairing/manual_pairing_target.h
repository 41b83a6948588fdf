#pragma once

#include "discovery/appliance_peer.h"

#include <QString>
#include <optional>

namespace mebrix::pairing {

// What is wrong with typed connection details (texts: friendly_errors/manual_input_message.h).
enum class ManualInputError { empty, missingAddress, badAddress, badFingerprint };

// A device typed in by hand, with the fingerprint the IT team handed out.
struct ManualPairingTarget {
    QString name;
    QString host; // host name (lower case) or IP address, IPv6 without brackets
    int port = 0; // 1..65535
    QString fingerprint; // normalised, 64 characters
    std::optional<QString> sni;

    // The target as a peer: its name, host and port; only the host as address; attributes "name"
    // and "device" (the name), "fp" (the typed fingerprint) and "pin-sni" when there is a name.
    discovery::AppliancePeer toPeer() const;

    bool operator==(const ManualPairingTarget&) const = default;
};

// Either a target or what is wrong with the fields.
struct ManualPairingInput {
    std::optional<ManualPairingTarget> target;
    std::optional<ManualInputError> error;

    bool isValid() const { return target.has_value(); }
};

// Reads the manual-entry fields. The address needs an explicit port ("box.example.org:443",
// "192.168.1.50:8443", "[fd00::5]:443"); the fingerprint may keep colons and blanks; the
// certificate name (optional) becomes the server name, else the target's name when it qualifies.
ManualPairingInput parseManualFields(const QString& address, const QString& fingerprint,
    const QString& certificateName, const QString& displayName = {});

} // namespace mebrix::pairing
