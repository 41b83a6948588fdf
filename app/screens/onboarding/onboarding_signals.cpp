/*
 * Defines two onboarding findings as exceptions, so they can travel the same path as real
 * failures, and turns them into text for the error card. onboardingWording() unpacks the exception
 * pointer and asks signalWording(), which recognises the two findings by type; whatever it does
 * not know goes to the general friendlyError().
 */
#include "screens/onboarding/onboarding_signals.h"

#include "l10n/l.h"

namespace mebrix::screens {

using namespace Qt::StringLiterals;

// These texts belong to the exception itself. The wording for the user is chosen in
// signalWording() by type, so changing them here does not change that.
ManualFingerprintMismatchSignal::ManualFingerprintMismatchSignal()
    : MebrixException(u"Der Fingerabdruck des Geraets an dieser Adresse stimmt nicht mit dem eingegebenen ueberein."_s,
          u"Nichts wurde gespeichert."_s)
{
}

CertificateChangedSignal::CertificateChangedSignal()
    : MebrixException(u"Das Geraet legt ein anderes Zertifikat vor als beim Pinnen oder als angekuendigt."_s,
          u"Der Pin wurde nicht ersetzt."_s)
{
}

std::optional<friendly_errors::FriendlyError> signalWording(const l10n::L& texts, const std::exception& failure)
{
    // The pointer form of dynamic_cast yields null on a mismatch instead of throwing. Both classes
    // are final, so a failure matches at most one branch.
    if (dynamic_cast<const ManualFingerprintMismatchSignal*>(&failure)) {
        return friendly_errors::FriendlyError {
            texts.text(u"Das Gerät an dieser Adresse ist nicht das, dessen Fingerabdruck Sie eingegeben haben. "
                       u"Die Verbindung wurde abgebrochen."_s,
                u"The device at that address is not the one whose fingerprint you entered. "
                u"The connection was aborted."_s),
            texts.text(u"Bitte prüfen Sie die Angaben Ihrer IT. Es wurde nichts gespeichert."_s,
                u"Please check the details from your IT team. Nothing has been stored."_s),
        };
    }
    if (dynamic_cast<const CertificateChangedSignal*>(&failure)) {
        return friendly_errors::FriendlyError {
            texts.text(u"Das Gerät weist sich anders aus als bei der Einrichtung. Entweder ist es nicht dasselbe "
                       u"Gerät, oder es hat ein neues Sicherheitszertifikat erhalten."_s,
                u"The device is identifying itself differently than it did during setup. Either it is not the "
                u"same device, or it has been issued a new security certificate."_s),
            texts.text(u"Bitte die IT-Betreuung fragen, bevor Sie die Verbindung neu einrichten. Es wurden keine "
                       u"Daten übertragen."_s,
                u"Please contact your IT team before setting up the connection again. No data was transmitted."_s),
        };
    }
    return std::nullopt;
}

friendly_errors::FriendlyError onboardingWording(const l10n::L& texts, const std::exception_ptr& failure)
{
    // Rethrowing is the way to reach the object behind the pointer. A null pointer must not be
    // rethrown, so it skips to the general wording, as do exceptions not derived from
    // std::exception.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        if (auto wording = signalWording(texts, caught))
            return *wording;
    } catch (...) {
    }
    return friendly_errors::friendlyError(texts, failure, u"assistent"_s);
}

} // namespace mebrix::screens
