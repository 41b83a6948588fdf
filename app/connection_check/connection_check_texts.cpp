/*
 * Supplies the German and English wording for the stages and outcomes of a connection check and
 * leaves the choice between the two to the `texts` object. outcomeMessage branches on the state
 * first and goes on to okMessage, which depends on the stage, or to failedMessage, which depends
 * on the problem. stateName gives a shorter word for the same state. The functions keep no state,
 * and a value outside the enumerators gives an empty string, except for a problem, which gets the
 * general message.
 */
#include "connection_check/connection_check_texts.h"

using namespace Qt::StringLiterals;

namespace mebrix::connection_check {

QString stageTitle(const l10n::L& texts, ConnectionStage stage)
{
    switch (stage) {
    case ConnectionStage::reachable:
        return texts.text(u"Erreichbar"_s, u"Reachable"_s);
    case ConnectionStage::authenticated:
        return texts.text(u"Angemeldet"_s, u"Signed in"_s);
    case ConnectionStage::services:
        return texts.text(u"Dienste bereit"_s, u"Services ready"_s);
    }
    return {};
}

namespace {

// Expects an outcome whose state is ok; outcomeMessage calls it only for those.
QString okMessage(const l10n::L& texts, const StageOutcome& outcome)
{
    switch (outcome.stage) {
    case ConnectionStage::reachable: {
        // A passed outcome without a duration reads as "0 ms" instead of failing on the empty
        // optional.
        const QString ms = QString::number(outcome.durationMs.value_or(0));
        // Both sentences are put together on each call with the number already inside, because
        // text() takes finished strings and not a pattern with a gap.
        return texts.text(u"Das Gerät hat geantwortet ("_s + ms + u" ms), Fingerabdruck geprüft."_s,
            u"The device responded ("_s + ms + u" ms), fingerprint verified."_s);
    }
    case ConnectionStage::authenticated:
        return texts.text(u"Die Sitzung ist gültig."_s, u"The session is valid."_s);
    case ConnectionStage::services:
        // The outcome may carry the default model's name in `detail`, but a passed check does not
        // show it; only the modelMissing text does.
        return texts.text(
            u"Transkription und KI-Modell sind bereit."_s, u"Transcription and AI model are ready."_s);
    }
    return {};
}

QString failedMessage(const l10n::L& texts, const StageOutcome& outcome)
{
    // A failed outcome that names no problem is treated as serverError and so still gets a
    // sentence to show.
    switch (outcome.problem.value_or(CheckProblem::serverError)) {
    case CheckProblem::notReachable:
        return texts.text(u"Nicht erreichbar. Bitte Adresse und Netz prüfen."_s,
            u"Not reachable. Please check the address and network."_s);
    // stateName has a matching special case for this problem. Keep the two in step, so that the
    // row's short word and its sentence both speak of a security warning.
    case CheckProblem::fingerprintMismatch:
        return texts.text(
            u"Sicherheitswarnung: Das Gerät weist sich anders aus als beim Einrichten. Verbinden Sie "
            u"sich nicht, bevor das geklärt ist."_s,
            u"Security warning: the device identifies itself differently than during setup. Do not connect "
            u"until "
            u"this is resolved."_s);
    case CheckProblem::notPinned:
        return texts.text(u"Für dieses Gerät ist kein Fingerabdruck gespeichert."_s,
            u"No fingerprint is stored for this device."_s);
    case CheckProblem::sessionExpired:
        return texts.text(u"Die Sitzung ist abgelaufen. Bitte neu anmelden."_s,
            u"The session has expired. Please sign in again."_s);
    case CheckProblem::accountDisabled:
        return texts.text(u"Das Konto ist gesperrt."_s, u"This account is disabled."_s);
    case CheckProblem::transcriptionNotReady:
        return texts.text(u"Die Transkription ist nicht bereit."_s, u"Transcription is not ready."_s);
    case CheckProblem::modelNotReady:
        return texts.text(u"Das KI-Modell ist nicht bereit."_s, u"The AI model is not ready."_s);
    case CheckProblem::modelMissing: {
        // With no name, or an empty one from the device, the sentence ends in "()".
        const QString model = outcome.detail.value_or(QString());
        return texts.text(u"Das Standardmodell liegt nicht auf dem Gerät ("_s + model + u")."_s,
            u"The default model is not present on the device ("_s + model + u")."_s);
    }
    case CheckProblem::serverError:
        // Leaves the switch for the general text below, which also serves a value outside the
        // enumerators.
        break;
    }
    return texts.text(
        u"Das Gerät hat unerwartet geantwortet."_s, u"The device gave an unexpected response."_s);
}

} // namespace

// The state decides alone for running, unsupported and skipped; problem, duration and detail are
// not looked at there. A problem left in an outcome that is not failed would therefore not show
// up.
QString outcomeMessage(const l10n::L& texts, const StageOutcome& outcome)
{
    switch (outcome.state) {
    case StageState::running:
        return texts.text(u"Wird geprüft …"_s, u"Checking …"_s);
    case StageState::ok:
        return okMessage(texts, outcome);
    case StageState::unsupported:
        return texts.text(u"Vom Gerät nicht unterstützt."_s, u"Not supported by this device."_s);
    case StageState::skipped:
        return texts.text(u"Nicht geprüft, weil der Schritt davor nicht durchkam."_s,
            u"Not checked, because the previous step did not pass."_s);
    case StageState::failed:
        return failedMessage(texts, outcome);
    }
    return {};
}

QString stateName(const l10n::L& texts, const StageOutcome& outcome)
{
    switch (outcome.state) {
    case StageState::running:
        return texts.text(u"Läuft"_s, u"In progress"_s);
    case StageState::ok:
        return texts.text(u"In Ordnung"_s, u"Passed"_s);
    case StageState::unsupported:
        return texts.text(u"Nicht unterstützt"_s, u"Not supported"_s);
    case StageState::skipped:
        return texts.text(u"Übersprungen"_s, u"Skipped"_s);
    case StageState::failed:
        // Comparing an empty optional with a value gives false, so a failed outcome without a
        // problem gets the plain word.
        return outcome.problem == CheckProblem::fingerprintMismatch
            ? texts.text(u"Sicherheitswarnung"_s, u"Security warning"_s)
            : texts.text(u"Fehlgeschlagen"_s, u"Failed"_s);
    }
    return {};
}

} // namespace mebrix::connection_check
