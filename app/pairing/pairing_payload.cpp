/*
 * Leaves normalising to the transport layer and compares fingerprints in that form.
 */
#include "pairing/pairing_payload.h"

#include "transport/fingerprint.h"

namespace mebrix::pairing {

QString PairingPayload::normalizeFingerprint(const QString& text)
{
    return transport::normalizeFingerprint(text);
}

bool fingerprintMatches(const QString& a, const QString& b)
{
    const QString left = PairingPayload::normalizeFingerprint(a);
    // Without the empty test, two texts lacking hex digits, such as "-" and "", would match.
    return !left.isEmpty() && left == PairingPayload::normalizeFingerprint(b);
}

} // namespace mebrix::pairing
