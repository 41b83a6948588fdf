/*
 * Maps each onboarding step to a fixed identifier and to the lead sentence shown to the user in
 * the active language.
 */
#include "screens/onboarding/onboarding_step.h"

#include "l10n/l.h"

namespace mebrix::screens {

using namespace Qt::StringLiterals;

// The names are not translated and match the enumerators. A value outside the enum gives a null
// string.
QString stepName(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::searching:
        return u"searching"_s;
    case OnboardingStep::choose:
        return u"choose"_s;
    case OnboardingStep::manual:
        return u"manual"_s;
    case OnboardingStep::verifying:
        return u"verifying"_s;
    case OnboardingStep::login:
        return u"login"_s;
    }
    return {};
}

// The flag matters for `choose` alone. The screen passes whether anything is offered, so a
// provided appliance counts even if the search found nothing. A new step needs a case here, or its
// lead stays empty.
QString leadText(const l10n::L& texts, OnboardingStep step, bool anyPeerFound)
{
    switch (step) {
    case OnboardingStep::searching:
        return texts.text(u"Ihr Mebrix-Gerät wird im Netzwerk gesucht."_s,
            u"Looking for your Mebrix device on the network."_s);
    case OnboardingStep::choose:
        return anyPeerFound ? texts.text(u"Wählen Sie Ihr Gerät aus."_s, u"Select your device."_s)
                            : texts.text(u"Es wurde kein Gerät gefunden."_s, u"No device was found."_s);
    case OnboardingStep::manual:
        return texts.text(u"Geben Sie die Daten ein, die Sie von Ihrer IT erhalten haben."_s,
            u"Enter the details you received from your IT team."_s);
    case OnboardingStep::verifying:
        return texts.text(u"Die Verbindung wird geprüft."_s, u"Verifying the connection."_s);
    case OnboardingStep::login:
        return texts.text(u"Melden Sie sich an Ihrem Gerät an."_s, u"Sign in to your device."_s);
    }
    return {};
}

} // namespace mebrix::screens
