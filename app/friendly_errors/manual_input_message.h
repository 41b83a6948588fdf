#pragma once

#include <QString>
#include <type_traits>

namespace mebrix::l10n {
class L;
}

namespace mebrix::friendly_errors {

// What is wrong with a manually typed connection (mirrors the manual pairing's ManualInputError).
enum class ManualInputProblem { empty, missingAddress, badAddress, badFingerprint };

// The example address the manual entry shows ("192.168.1.50:8443").
QString manualAddressExample();

// The field message for a manual-entry problem.
QString manualInputMessage(const l10n::L& texts, ManualInputProblem problem);

// The same for the manual pairing's own error enum: any enum with the members empty,
// missingAddress, badAddress and badFingerprint maps onto the problem of the same name.
template <class E>
requires std::is_enum_v<E> &&(!std::is_same_v<E, ManualInputProblem>)&&requires
{
    E::empty;
    E::missingAddress;
    E::badAddress;
    E::badFingerprint;
}
QString manualInputMessage(const l10n::L& texts, E error)
{
    switch (error) {
    case E::empty:
        return manualInputMessage(texts, ManualInputProblem::empty);
    case E::missingAddress:
        return manualInputMessage(texts, ManualInputProblem::missingAddress);
    case E::badAddress:
        return manualInputMessage(texts, ManualInputProblem::badAddress);
    case E::badFingerprint:
        break;
    }
    return manualInputMessage(texts, ManualInputProblem::badFingerprint);
}

} // namespace mebrix::friendly_errors
