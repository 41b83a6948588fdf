#pragma once

#include "errors/mebrix_exception.h"

namespace mebrix::friendly_errors {

// Findings of the onboarding that its error card shows like failures. Nothing has been stored
// when either is raised.

// The device at the typed address presents another fingerprint than the typed one.
class ManualFingerprintMismatchSignal final : public errors::MebrixException {
public:
    ManualFingerprintMismatchSignal();
    QString typeName() const override { return QStringLiteral("ManualFingerprintMismatchSignal"); }
};

// The device at the address the IT team provided presents another fingerprint than the one
// provided with it.
class ProvidedFingerprintMismatchSignal final : public errors::MebrixException {
public:
    ProvidedFingerprintMismatchSignal();
    QString typeName() const override { return QStringLiteral("ProvidedFingerprintMismatchSignal"); }
};

// The device presents another certificate than the one it was pinned with, or than the one it
// advertises.
class CertificateChangedSignal final : public errors::MebrixException {
public:
    CertificateChangedSignal();
    QString typeName() const override { return QStringLiteral("CertificateChangedSignal"); }
};

} // namespace mebrix::friendly_errors
