/*
 * Computes certificate fingerprints and compares them with a stored pin. Both sides end up as bare
 * upper-case hex, so the pin may be written with colons, spaces or small letters.
 */
#include "transport/fingerprint.h"

#include <QCryptographicHash>

namespace mebrix::transport {

QString sha256FingerprintOf(const QByteArray& der)
{
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex().toUpper());
}

QString normalizeFingerprint(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // "ab:CD 12" becomes "ABCD12".
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))
            out.append(c.toUpper());
    }
    return out;
}

bool certificateMatchesPin(const QByteArray& der, const QString& pin)
{
    const QString normalized = normalizeFingerprint(pin);
    // A prefix such as "SHA256:" leaves the extra digits A256, which makes 68 and fails.
    if (normalized.size() != 64 || der.isEmpty())
        return false;
    return sha256FingerprintOf(der) == normalized;
}

} // namespace mebrix::transport
