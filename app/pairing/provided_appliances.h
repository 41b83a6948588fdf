#pragma once

#include "discovery/appliance_peer.h"
#include "pairing/manual_pairing_target.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mebrix::discovery {
class DiscoveryLog;
}

namespace mebrix::pairing {

// Appliances the IT team lists in a system-wide file, so that every installed client offers them
// without anyone typing an address or a fingerprint. Each one is paired exactly like manual
// entry: only when the device presents the listed fingerprint.
//
// The file (JSON, "v": 1):
//   { "v": 1, "appliances": [ { "name": "Meeting room", "address": "mebrix.example.org",
//       "port": 443, "fingerprint": "AB:CD:…", "certificateName": "mebrix.example.org" } ] }
// "name" and "certificateName" are optional; "port" may instead stand in "address" ("host:443").
struct ProvidedAppliances {
    // The file they came from; empty when there is none.
    QString file;
    QList<ManualPairingTarget> appliances;

    // Where the file is looked for, first match wins: the file named by MEBRIX_PROVIDED_APPLIANCES
    // when that is set (alone); else "mebrix/appliances.json" in each XDG configuration folder
    // ($XDG_CONFIG_DIRS, default /etc/xdg) on Linux, "Mebrix\appliances.json" in the program-data
    // folder (%ProgramData%) on Windows.
    static QStringList candidateFiles();

    // Reads the first candidate file that exists. No file is the normal case and says nothing; a
    // file that cannot be read or is malformed is ignored with one note in the discovery log, a
    // malformed entry is skipped with a note of its own.
    static ProvidedAppliances load(discovery::DiscoveryLog* log = nullptr);
    static ProvidedAppliances read(const QString& file, discovery::DiscoveryLog* log = nullptr);

    // Files larger than this are refused unread.
    static constexpr qint64 maxFileBytes = 1024 * 1024;
    static constexpr char environmentVariable[] = "MEBRIX_PROVIDED_APPLIANCES";
};

// The appliance whose peer (ManualPairingTarget::toPeer) has this key, if any.
std::optional<ManualPairingTarget> providedTargetFor(
    const QList<ManualPairingTarget>& provided, const discovery::AppliancePeer& peer);

// A found peer that advertises the fingerprint of a provided appliance: the same device.
bool isProvidedDevice(const QList<ManualPairingTarget>& provided, const discovery::AppliancePeer& peer);

} // namespace mebrix::pairing
