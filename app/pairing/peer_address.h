#pragma once

#include "discovery/appliance_peer.h"

#include <QString>
#include <optional>

namespace mebrix::pairing {

// Where every connection to a peer goes: its first address, or its host when it has none.
QString probeHostFor(const discovery::AppliancePeer& peer);

// The server name to present to a peer: the first sniCandidate of its attribute "pin-sni", its
// attribute "device" and its host; none when none of them qualifies.
std::optional<QString> sniHostFor(const discovery::AppliancePeer& peer);

} // namespace mebrix::pairing
