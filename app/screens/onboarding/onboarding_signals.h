#pragma once

#include "errors/mebrix_exception.h"
#include "friendly_errors/friendly_error.h"

#include <exception>
#include <optional>

namespace mebrix::l10n {
class L;
}

namespace mebrix::screens {

// Not failures but findings of the onboarding that the error card shows like failures: nothing
// has been stored when either is raised.

// The device at the typed address presents another fingerprint than the typed one.
class ManualFingerprintMismatchSignal final : public errors::MebrixException {
public:
    ManualFingerprintMismatchSignal();
    QString typeName() const override { return QStringLiteral("ManualFingerprintMismatchSignal"); }
};

// The device presents another certificate than the one it was pinned with, or than the one it
// advertises.
class CertificateChangedSignal final : public errors::MebrixException {
public:
    CertificateChangedSignal();
    QString typeName() const override { return QStringLiteral("CertificateChangedSignal"); }
};

// The friendly wording of one of the two signals; none for anything else.
std::optional<friendly_errors::FriendlyError> signalWording(const l10n::L& texts, const std::exception& failure);

// What the onboarding's error card shows for a failure or signal (context "assistent").
friendly_errors::FriendlyError onboardingWording(const l10n::L& texts, const std::exception_ptr& failure);

} // namespace mebrix::screens
