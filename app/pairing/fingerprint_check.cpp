/*
 * Gives a check status its text through a switch without default, so compilers can warn about a
 * forgotten enumerator.
 */
#include "pairing/fingerprint_check.h"

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

QString toString(FingerprintCheckStatus status)
{
    switch (status) {
    case FingerprintCheckStatus::trusted:
        return u"trusted"_s;
    case FingerprintCheckStatus::changed:
        return u"changed"_s;
    case FingerprintCheckStatus::verified:
        return u"verified"_s;
    case FingerprintCheckStatus::mismatch:
        return u"mismatch"_s;
    // Shares the return after the switch, so every path returns a text.
    case FingerprintCheckStatus::noAdvertisedFingerprint:
        break;
    }
    return u"noAdvertisedFingerprint"_s;
}

} // namespace mebrix::pairing
