#pragma once

#include <QByteArray>
#include <QString>

namespace mebrix::transport {

// SHA-256 of the DER-encoded certificate: 64 upper-case hex digits, no separators.
QString sha256FingerprintOf(const QByteArray& der);

// Keeps only 0-9, a-f, A-F and upper-cases them.
QString normalizeFingerprint(const QString& text);

// The one trust decision of the transport: the pin (normalised) has 64 digits, the certificate is
// not empty, and its fingerprint equals the pin.
bool certificateMatchesPin(const QByteArray& der, const QString& pin);

} // namespace mebrix::transport
