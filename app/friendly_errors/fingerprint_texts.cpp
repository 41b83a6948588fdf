/*
 * Fills the registry with the wording for failures while probing a device for its certificate
 * fingerprint. All rows are fixed texts, so the details carried by an exception do not reach the
 * user through them.
 */
#include "friendly_errors/family_texts.h"
#include "friendly_errors/shared_texts.h"
#include "pairing/fingerprint_probe_exception.h"

namespace mebrix::friendly_errors {

using namespace Qt::StringLiterals;
using namespace pairing;

void registerFingerprintTexts(FriendlyErrorRegistry& registry)
{
    registry.add<FingerprintMissingCertificateException>(
        shared::unexpectedResponse(), shared::versionMismatchHint());
    registry.add<FingerprintHandshakeException>(
        { u"Mit dem Gerät an dieser Adresse ließ sich keine gesicherte Verbindung aufbauen."_s,
            u"No secure connection could be established with the device at that address."_s },
        TextPair { u"Bitte prüfen, ob Adresse und Port stimmen, und im Zweifel Ihre IT fragen."_s,
            u"Please check the address and port, and ask your IT team if in doubt."_s });

    // An unreachable device and a timeout look the same to the user, so both rows below copy one
    // title and one hint. Editing either pair changes both messages.
    const TextPair silent { u"Unter dieser Adresse antwortet nichts."_s,
        u"Nothing is answering at that address."_s };
    const TextPair checkAddress {
        u"Bitte prüfen, ob Adresse und Port stimmen und ob Sie im richtigen Netzwerk sind."_s,
        u"Please check the address and port, and that you are on the right network."_s
    };
    registry.add<FingerprintUnreachableException>(silent, checkAddress);
    registry.add<FingerprintTimeoutException>(silent, checkAddress);
}

} // namespace mebrix::friendly_errors
