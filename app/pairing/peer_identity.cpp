/*
 * Maps between peers, pins and remembered endpoints so that they share one trust identity.
 */
#include "pairing/peer_identity.h"

#include "trust/trust_identity.h"

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

QString trustIdentityFor(const discovery::AppliancePeer& peer)
{
    const auto device = peer.attributes.constFind(u"device"_s);
    // The name is always passed along; a missing "device" attribute is handed over as nullopt,
    // which differs from an empty one.
    return trust::trustIdentityFrom(
        device == peer.attributes.constEnd() ? std::nullopt : std::optional(*device), peer.name);
}

discovery::AppliancePeer peerFor(const discovery::AppliancePeer& peer, const trust::PinnedAppliance& pin)
{
    if (trustIdentityFor(peer) == pin.identity)
        return peer;
    discovery::PeerAttributes attributes = peer.attributes;
    // Overwrites "device", so look-ups follow the pin found under another identity. sniHostFor
    // reads the same attribute, so its suggestion can change as well.
    attributes.insert(u"device"_s, pin.identity);
    return peer.copyWith(std::nullopt, attributes);
}

discovery::AppliancePeer toPeer(const trust::KnownEndpoint& endpoint)
{
    discovery::AppliancePeer peer;
    peer.name = endpoint.name;
    peer.host = endpoint.host;
    peer.port = endpoint.port;
    // Listing the host as the sole address makes probeHostFor return exactly the saved host.
    peer.addresses = QStringList { endpoint.host };
    peer.attributes = endpoint.peerAttributes();
    return peer;
}

} // namespace mebrix::pairing
