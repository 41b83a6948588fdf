#pragma once

#include <QString>

namespace mebrix::pairing {

// Fingerprints as people and devices write them: with colons, blanks, lower case. Compared only
// after normalising.
struct PairingPayload {
    // Keeps 0-9, a-f, A-F and upper-cases them: "ab:cd 0f" → "ABCD0F".
    static QString normalizeFingerprint(const QString& text);
};

// Both normalise to the same non-empty text.
bool fingerprintMatches(const QString& a, const QString& b);

} // namespace mebrix::pairing
