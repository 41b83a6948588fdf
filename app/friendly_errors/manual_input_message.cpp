/*
 * Picks the German or English sentence for a problem in a manually typed connection. The example
 * address comes from one function, so the sentence about an incomplete address quotes the same
 * example as other callers of that function.
 */
#include "friendly_errors/manual_input_message.h"

#include "l10n/l.h"

namespace mebrix::friendly_errors {

using namespace Qt::StringLiterals;

QString manualAddressExample()
{
    return u"192.168.1.50:8443"_s;
}

QString manualInputMessage(const l10n::L& texts, ManualInputProblem problem)
{
    switch (problem) {
    case ManualInputProblem::empty:
        return texts.text(
            u"Bitte geben Sie die Verbindungsdaten ein."_s, u"Please enter the connection details."_s);
    case ManualInputProblem::missingAddress:
        return texts.text(u"Es fehlt die Adresse des Geräts."_s, u"The device address is missing."_s);
    case ManualInputProblem::badAddress:
        return texts.text(u"Die Adresse ist unvollständig. Sie braucht Adresse und Port, zum Beispiel "_s,
                   u"The address is incomplete. It needs an address and a port, for example "_s)
            + manualAddressExample() + u'.';
    // Leaves the switch instead of returning, so the fingerprint text below also serves a value
    // outside the enum and no path ends without a string.
    case ManualInputProblem::badFingerprint:
        break;
    }
    return texts.text(
        u"Der Fingerabdruck ist unvollständig. Er besteht aus 64 Zeichen, den Ziffern 0 bis 9 und den "
        u"Buchstaben A bis F."_s,
        u"The fingerprint is incomplete. It consists of 64 characters, the digits 0 to 9 and the letters A to F."_s);
}

} // namespace mebrix::friendly_errors
