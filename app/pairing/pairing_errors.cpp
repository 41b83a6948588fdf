/*
 * Builds two sign-in errors from set German texts, a message and a hint naming the step to do
 * first. They are returned, not thrown, so throwing is left to the caller.
 */
#include "pairing/pairing_errors.h"

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

transport::AuthNotPinnedException notPinnedError()
{
    return { u"Anmeldung nicht moeglich: dieses Geraet ist nicht gepinnt."_s,
        u"Erst den Fingerprint pruefen und pinnen (Schritt 4), dann anmelden. Ohne Pin gaebe es nichts, "
        u"wogegen "
        u"die Verbindung geprueft werden koennte."_s };
}

transport::AuthNotLoggedInException notLoggedInError()
{
    return { u"Fuer dieses Geraet liegt keine Anmeldung vor."_s, u"Zuerst anmelden (Schritt 5)."_s };
}

} // namespace mebrix::pairing
