#pragma once

#include "discovery/appliance_peer.h"
#include "trust/known_endpoint.h"
#include "trust/pinned_appliance.h"

#include <QString>

namespace mebrix::pairing {

// The key of a peer's trust records: its normalised attribute "device", else its normalised
// name, else its name unchanged.
QString trustIdentityFor(const discovery::AppliancePeer& peer);

// The peer to continue with once `pin` is in force for it: the peer itself when its identity is
// the pin's, otherwise a copy whose "device" attribute names the pin's identity, so that later
// look-ups find that pin (a device pinned earlier under another name or address).
discovery::AppliancePeer peerFor(const discovery::AppliancePeer& peer, const trust::PinnedAppliance& pin);

// The remembered endpoint as a peer: its name, host and port, only the host as address, and the
// attributes "name", "device" (the identity) and "pin-sni" when it has a server name.
discovery::AppliancePeer toPeer(const trust::KnownEndpoint& endpoint);

} // namespace mebrix::pairing
