/*
 * Fills the registry with the German and English wording for sign-in, password and session
 * failures. Nearly every row is a fixed title and hint; only the rejected password computes its
 * hint from the exception. The rows are just stored here: matching by dynamic type and picking the
 * language happen later, when a failure is looked up.
 */
#include "friendly_errors/family_texts.h"
#include "friendly_errors/shared_texts.h"
#include "transport/auth_exception.h"

namespace mebrix::friendly_errors {

using namespace Qt::StringLiterals;
using namespace transport;

// A row also fits types derived from its own, and the first fitting row with a wording wins. A row
// for a base class therefore has to stand below the rows of its subclasses, or it would hide them.
void registerAuthTexts(FriendlyErrorRegistry& registry)
{
    registry.add<AuthCurrentPasswordWrongException>(
        { u"Das aktuelle Passwort stimmt nicht."_s, u"The current password is not correct."_s },
        TextPair { u"Bitte erneut eingeben. Fehlversuche zählen in dieselbe Sperre wie beim Anmelden."_s,
            u"Please try again. Failed attempts count towards the same lockout as signing in."_s });

    // The device sets the password rules, so its own reasons are the most useful hint.
    registry.add<AuthPasswordRejectedException>([](const l10n::L& texts,
                                                    const AuthPasswordRejectedException& failure)
                                                    -> std::optional<FriendlyError> {
        // Blank entries are dropped and the rest trimmed: the problems " too short " and "  "
        // leave the single reason "too short".
        QStringList reasons;
        for (const QString& problem : failure.problems()) {
            if (!problem.trimmed().isEmpty())
                reasons.append(problem.trimmed());
        }
        // The hint is never empty: without a usable reason a fixed sentence takes its place. The
        // device's own reasons go one per line and are shown as received, whatever the app's
        // language, because they do not pass through texts.
        const QString hint = reasons.isEmpty()
            ? texts.text(u"Das Gerät nennt den Grund unten. Es gibt die Anforderungen vor, nicht die App."_s,
                u"The device states the reason below. It sets the requirements, not the app."_s)
            : reasons.join(u'\n');
        return FriendlyError { texts.text(u"Das neue Passwort erfüllt die Anforderungen des Geräts nicht."_s,
                                   u"The new password does not meet the requirements of the device."_s),
            hint };
    });

    registry.add<AuthAccountDisabledException>(shared::accountDisabled(), shared::accountDisabledHint());
    // The 15 minutes are part of the fixed text and not read from the exception, so a different
    // lockout time has to be changed here in both languages.
    registry.add<AuthLockedOutException>(
        { u"Das Konto ist vorübergehend gesperrt, weil es zu viele Fehlversuche gab."_s,
            u"The account is temporarily locked because of too many failed attempts."_s },
        TextPair { u"Bitte etwa 15 Minuten warten. Weitere Versuche verlängern die Sperre."_s,
            u"Please wait about 15 minutes. Further attempts extend the lockout."_s });
    // The title leaves open which of the two entries was wrong.
    registry.add<AuthInvalidCredentialsException>(
        { u"Nutzername oder Passwort stimmt nicht."_s, u"That user name or password is not correct."_s },
        TextPair { u"Bitte noch einmal versuchen."_s, u"Please try again."_s });
    // Wording from shared is used by other families as well, for instance the fingerprint texts,
    // so an edit there changes what users read in several places.
    registry.add<AuthServerException>(shared::unexpectedResponse(), shared::versionMismatchHint());
    registry.add<AuthNetworkException>(shared::unreachable(), shared::sameNetworkHint());
    registry.add<AuthPinMismatchException>(shared::pinMismatch(), shared::certificateChangedHint());
    registry.add<AuthNotLoggedInException>({ u"Es ist niemand angemeldet."_s, u"Nobody is signed in."_s },
        TextPair { u"Bitte anmelden."_s, u"Please sign in."_s });
    registry.add<AuthNotPinnedException>(
        { u"Dieses Gerät ist noch nicht eingerichtet."_s, u"This device has not been set up yet."_s },
        TextPair { u"Bitte die Einrichtung erneut durchlaufen."_s, u"Please run through setup again."_s });
    // Unlike the network and pin rows above, this one tells the user that connection and
    // certificate are fine, which leaves address and port to check.
    registry.add<AuthNotMebrixException>({ u"Unter dieser Adresse antwortet kein Mebrix-Dienst."_s,
                                             u"No Mebrix service is answering at this address."_s },
        TextPair { u"Die Verbindung steht und das Zertifikat passt. Bitte Adresse und Port prüfen."_s,
            u"The connection and the certificate are fine. Please check the address and port."_s });
    registry.add<AuthTokenRejectedException>(
        { u"Die Anmeldung ist abgelaufen."_s, u"Your session has expired."_s },
        TextPair { u"Bitte neu anmelden."_s, u"Please sign in again."_s });
}

} // namespace mebrix::friendly_errors
