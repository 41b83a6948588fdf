/*
 * Declares the failures of a certificate probe under a common base, so callers can catch them
 * together or one by one. The concrete classes build message and hint themselves, so throwing code
 * passes only endpoint, limit or detail.
 */
#pragma once

#include "errors/mebrix_exception.h"

namespace mebrix::pairing {

// Failures of the certificate probe; the texts name the likely cause.
class FingerprintProbeException : public errors::MebrixException {
public:
    using MebrixException::MebrixException;
};

// Means a timeout during the handshake; one while connecting is reported as unreachable.
class FingerprintTimeoutException final : public FingerprintProbeException {
public:
    FingerprintTimeoutException(const QString& host, int port, qint64 limitMs);
    QString typeName() const override { return QStringLiteral("FingerprintTimeoutException"); }
};

// The probe throws this for rejected pins and general TLS errors too, not just for failed
// handshakes.
class FingerprintHandshakeException final : public FingerprintProbeException {
public:
    FingerprintHandshakeException(const QString& host, int port, const QString& detail);
    // The bare error text without the message around it. The reference lives only as long as the
    // exception, so copy it to keep it.
    const QString& detail() const { return m_detail; }
    QString typeName() const override { return QStringLiteral("FingerprintHandshakeException"); }
    // The SNI trap when the peer aborted with internal_error / unrecognized_name, else "not TLS?".
    static QString hintFor(const QString& detail);

private:
    QString m_detail;
};

class FingerprintUnreachableException final : public FingerprintProbeException {
public:
    FingerprintUnreachableException(const QString& host, int port, const QString& detail);
    const QString& detail() const { return m_detail; }
    QString typeName() const override { return QStringLiteral("FingerprintUnreachableException"); }

private:
    QString m_detail;
};

// Carries no detail, as no error came with it: the connection succeeded but the certificate was
// null.
class FingerprintMissingCertificateException final : public FingerprintProbeException {
public:
    FingerprintMissingCertificateException(const QString& host, int port);
    QString typeName() const override { return QStringLiteral("FingerprintMissingCertificateException"); }
};

} // namespace mebrix::pairing
