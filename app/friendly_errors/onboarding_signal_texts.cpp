/*
 * Defines the three onboarding findings and the wording their card shows. Each signal carries
 * fixed German sentences of its own, handed to the exception base class on construction, while the
 * registry holds separate texts in German and English. The two sets are independent: a change to
 * one does not reach the other.
 */
#include "friendly_errors/family_texts.h"
#include "friendly_errors/onboarding_signals.h"
#include "friendly_errors/shared_texts.h"

namespace mebrix::friendly_errors {

using namespace Qt::StringLiterals;

// Takes no arguments, so neither the address nor either fingerprint becomes part of the message.
// The same holds for the other two signals.
ManualFingerprintMismatchSignal::ManualFingerprintMismatchSignal()
    : MebrixException(
        u"Der Fingerabdruck des Geraets an dieser Adresse stimmt nicht mit dem eingegebenen ueberein."_s,
        u"Nichts wurde gespeichert."_s)
{
}

ProvidedFingerprintMismatchSignal::ProvidedFingerprintMismatchSignal()
    : MebrixException(
        u"Der Fingerabdruck des Geraets an der vorgegebenen Adresse stimmt nicht mit dem vorgegebenen ueberein."_s,
        u"Nichts wurde gespeichert und nichts gesendet. Die Angaben in der Geraeteliste der IT pruefen."_s)
{
}

CertificateChangedSignal::CertificateChangedSignal()
    : MebrixException(u"Das Geraet legt ein anderes Zertifikat vor als beim Pinnen oder als angekuendigt."_s,
        u"Der Pin bleibt, wie er ist; nichts wurde gespeichert."_s)
{
}

void registerOnboardingSignalTexts(FriendlyErrorRegistry& registry)
{
    // The user typed this fingerprint, so the hint sends them back to check the details before
    // anything else.
    registry.add<ManualFingerprintMismatchSignal>(
        { u"Das Gerät an dieser Adresse ist nicht das, dessen Fingerabdruck Sie eingegeben haben. Die "
          u"Verbindung "
          u"wurde abgebrochen."_s,
            u"The device at that address is not the one whose fingerprint you entered. The connection was aborted."_s },
        TextPair { u"Bitte prüfen Sie die Angaben Ihrer IT. Es wurde nichts gespeichert."_s,
            u"Please check the details from your IT team. Nothing has been stored."_s });
    // Here the user typed nothing that could be corrected, so the hint points straight to the IT
    // team. It also states that nothing was sent, which the text for the typed address does not
    // claim.
    registry.add<ProvidedFingerprintMismatchSignal>(
        { u"Das Gerät an dieser Adresse ist nicht das, das Ihre IT eingerichtet hat. Die Verbindung wurde "
          u"abgebrochen."_s,
            u"The device at that address is not the one your IT team set up. The connection was aborted."_s },
        TextPair { u"Bitte wenden Sie sich an Ihre IT. Es wurde nichts gespeichert und nichts übertragen."_s,
            u"Please contact your IT team. Nothing has been stored or sent."_s });
    // A different certificate alone does not tell a replaced device from a renewed certificate, so
    // the text names both possibilities.
    registry.add<CertificateChangedSignal>(
        { u"Das Gerät weist sich anders aus als bei der Einrichtung. Entweder ist es nicht dasselbe Gerät, "
          u"oder es "
          u"hat ein neues Sicherheitszertifikat erhalten."_s,
            u"The device is identifying itself differently than it did during setup. Either it is not the "
            u"same "
            u"device, or it has been issued a new security certificate."_s },
        shared::certificateChangedHint());
}

} // namespace mebrix::friendly_errors
