/*
 * Derives a peer's display name, key and fingerprint from its fields, and defines its comparison,
 * hash and debug text. Equality and hash both sort the addresses first, so the order in which they
 * are listed does not matter. The two must keep covering the same fields, or equal peers could
 * land in different buckets of a hashed container.
 */
#include "discovery/appliance_peer.h"

#include <algorithm>

namespace mebrix::discovery {

namespace {
const QString typeMarker = QStringLiteral("._mebrix._tcp");

// Sorts a copy and keeps duplicates, so a list with an address twice differs from one that has it
// once.
QStringList sortedAddresses(const QStringList& addresses)
{
    QStringList sorted = addresses;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
} // namespace

QString AppliancePeer::displayName() const
{
    const qsizetype at = name.indexOf(typeMarker);
    // "kitchen._mebrix._tcp.local" becomes "kitchen". A marker at position 0 would leave an empty
    // name, so that case goes on to the "name" attribute and finally to the raw name.
    if (at > 0)
        return name.left(at);
    const auto advertised = attributes.constFind(QStringLiteral("name"));
    if (advertised != attributes.constEnd())
        return *advertised;
    return name;
}

QString AppliancePeer::key() const
{
    // Addresses and attributes stay out of the key, so a peer keeps its key when only those
    // change.
    return name + u'|' + host + u'|' + QString::number(port);
}

std::optional<QString> AppliancePeer::advertisedFingerprint() const
{
    // "fp" wins when both attributes are present; an empty value is still returned as a value, not
    // as none.
    for (const QString& key : { QStringLiteral("fp"), QStringLiteral("fingerprint") }) {
        const auto it = attributes.constFind(key);
        if (it != attributes.constEnd())
            return *it;
    }
    return std::nullopt;
}

// A nullopt argument keeps the present value, while an empty list or map replaces it.
AppliancePeer AppliancePeer::copyWith(
    std::optional<QStringList> newAddresses, std::optional<PeerAttributes> newAttributes) const
{
    AppliancePeer copy = *this;
    if (newAddresses)
        copy.addresses = std::move(*newAddresses);
    if (newAttributes)
        copy.attributes = std::move(*newAttributes);
    return copy;
}

QString AppliancePeer::toString() const
{
    QStringList entries;
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        entries.append(it.key() + QStringLiteral(": ") + it.value());
    return QStringLiteral("AppliancePeer(") + displayName() + QStringLiteral(", ") + host + u':'
        + QString::number(port) + QStringLiteral(", addresses=[") + addresses.join(QStringLiteral(", "))
        + QStringLiteral("], txt={") + entries.join(QStringLiteral(", ")) + QStringLiteral("})");
}

bool operator==(const AppliancePeer& a, const AppliancePeer& b)
{
    // Compared as sets of values, not as joined texts, so that "a,b" and ["a","b"] never collide.
    return a.name == b.name && a.host == b.host && a.port == b.port
        && sortedAddresses(a.addresses) == sortedAddresses(b.addresses) && a.attributes == b.attributes;
}

size_t qHash(const AppliancePeer& peer, size_t seed) noexcept
{
    size_t attributesHash = 0;
    // Each pair is mixed into the result of the pairs before it; the caller's seed enters only in
    // the final step.
    for (auto it = peer.attributes.constBegin(); it != peer.attributes.constEnd(); ++it)
        attributesHash = qHashMulti(attributesHash, it.key(), it.value());
    return qHashMulti(seed, peer.name, peer.host, peer.port, sortedAddresses(peer.addresses), attributesHash);
}

QDebug operator<<(QDebug debug, const AppliancePeer& peer)
{
    // Restores the stream's settings on return, so noquote() does not affect what the caller
    // prints next.
    QDebugStateSaver saver(debug);
    debug.noquote() << peer.toString();
    return debug;
}

} // namespace mebrix::discovery
