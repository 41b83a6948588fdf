/*
 * Works out where to connect for a peer and which TLS server name to present; the two are
 * independent, so an address can be dialled under a host name.
 */
#include "pairing/peer_address.h"

#include "pairing/sni_candidate.h"

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

QString probeHostFor(const discovery::AppliancePeer& peer)
{
    return peer.addresses.isEmpty() ? peer.host : peer.addresses.first();
}

std::optional<QString> sniHostFor(const discovery::AppliancePeer& peer)
{
    // The order is the priority. An attribute that is present but rejected by sniCandidate does
    // not end the search; the next source is tried.
    for (const QString& key : { u"pin-sni"_s, u"device"_s }) {
        const auto it = peer.attributes.constFind(key);
        if (it == peer.attributes.constEnd())
            continue;
        if (auto candidate = sniCandidate(*it))
            return candidate;
    }
    return sniCandidate(peer.host);
}

} // namespace mebrix::pairing
