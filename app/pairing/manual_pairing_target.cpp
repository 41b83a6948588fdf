/*
 * Turns typed text into a checked target, and a target into the peer that pairing works with. The
 * checks stop at the first error, so a bad fingerprint hides a malformed address.
 */
#include "pairing/manual_pairing_target.h"

#include "pairing/pairing_payload.h"
#include "pairing/sni_candidate.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

discovery::AppliancePeer ManualPairingTarget::toPeer() const
{
    discovery::AppliancePeer peer;
    peer.name = name;
    peer.host = host;
    peer.port = port;
    peer.addresses = QStringList { host };
    peer.attributes = { { u"name"_s, name }, { u"device"_s, name }, { u"fp"_s, fingerprint } };
    if (sni)
        peer.attributes.insert(u"pin-sni"_s, *sni);
    return peer;
}

ManualPairingInput parseManualFields(const QString& address, const QString& fingerprint,
    const QString& certificateName, const QString& displayName)
{
    const QString typedAddress = address.trimmed();
    const QString typedFingerprint = fingerprint.trimmed();
    if (typedAddress.isEmpty() && typedFingerprint.isEmpty())
        return { std::nullopt, ManualInputError::empty };
    if (typedAddress.isEmpty())
        return { std::nullopt, ManualInputError::missingAddress };

    const QString normalized = PairingPayload::normalizeFingerprint(typedFingerprint);
    // 32 bytes of SHA-256 make 64 hex digits. An empty field fails here as well.
    if (normalized.size() != 64)
        return { std::nullopt, ManualInputError::badFingerprint };

    // As the authority of a URL: handles "[v6]:port" and rejects ports above 65535.
    const QUrl url(u"//"_s + typedAddress, QUrl::StrictMode);
    QString host = typedAddress;
    // Stays -1 if the text does not parse, and url.port() also gives -1 when none was typed. Both
    // fail the range check below, so "box.example.org" is a badAddress and no default port is
    // assumed.
    int port = -1;
    if (url.isValid() && !url.host().isEmpty()) {
        host = url.host().toLower();
        port = url.port();
    }
    if (host.isEmpty() || host.contains(u' ') || port < 1 || port > 65535)
        return { std::nullopt, ManualInputError::badAddress };

    ManualPairingTarget target;
    const QString name = displayName.trimmed();
    target.name = name.isEmpty() ? host : name;
    target.host = host;
    target.port = port;
    target.fingerprint = normalized;
    const QString typedName = certificateName.trimmed();
    // Fallbacks chain: with only "Box.example.org:443" typed, host, name and the text offered to
    // sniCandidate are all "box.example.org".
    target.sni = sniCandidate(typedName.isEmpty() ? target.name : typedName);
    return { target, std::nullopt };
}

} // namespace mebrix::pairing
