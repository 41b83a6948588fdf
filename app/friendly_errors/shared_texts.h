/*
 * Supplies ready pairs of German and English text to the functions that register the wording of
 * each failure family. Each function builds a new pair per call, German first and English second,
 * and keeps no state. Being inline, they can be defined in this header and included by several
 * source files without duplicate definitions. A change here alters the wording in all families
 * that use the function.
 */
#pragma once

#include "friendly_errors/friendly_error_registry.h"

// Wording that several families share (the same situation seen from different clients).
namespace mebrix::friendly_errors::shared {

using namespace Qt::StringLiterals;

inline TextPair unexpectedResponse()
{
    return { u"Das Gerät hat unerwartet geantwortet."_s, u"The device gave an unexpected response."_s };
}
inline TextPair versionMismatchHint()
{
    return { u"Möglicherweise passt die Geräte-Version nicht zur App."_s,
        u"The device version may not match this app."_s };
}
inline TextPair unreachable()
{
    return { u"Das Gerät ist nicht erreichbar."_s, u"The device cannot be reached."_s };
}
inline TextPair sameNetworkHint()
{
    return { u"Bitte prüfen, ob Sie im gleichen Netzwerk sind."_s,
        u"Please check that you are on the same network."_s };
}
// Names two causes because a failed identity check does not show which one applies.
inline TextPair pinMismatch()
{
    return { u"Das Gerät konnte sich nicht ausweisen. Es ist nicht dasselbe Gerät wie bei der Einrichtung, "
             u"oder es hat "
             u"ein neues Sicherheitszertifikat erhalten."_s,
        u"The device could not prove its identity. It is not the same device as during setup, or it has been "
        u"issued a "
        u"new security certificate."_s };
}
// Promises that no data was transmitted, so it fits just those failures where the connection is
// dropped before anything is sent.
inline TextPair certificateChangedHint()
{
    return {
        u"Bitte die IT-Betreuung fragen, bevor Sie die Verbindung neu einrichten. Es wurden keine Daten übertragen."_s,
        u"Please contact your IT team before setting up the connection again. No data was transmitted."_s
    };
}
inline TextPair accountDisabled()
{
    return { u"Ihr Konto wurde gesperrt. Bitte wenden Sie sich an den Administrator."_s,
        u"Your account has been disabled. Please contact your administrator."_s };
}
// Speaks of a running recording, so it suits the recording family and would mislead where no
// recording can be involved.
inline TextPair accountDisabledHint()
{
    return { u"Eine laufende Aufnahme wurde vom Gerät beendet und ist gespeichert."_s,
        u"A running recording was ended by the device and has been saved."_s };
}
inline TextPair tryAgain()
{
    return { u"Bitte erneut versuchen."_s, u"Please try again."_s };
}
inline TextPair unexpectedError()
{
    return { u"Es ist ein unerwarteter Fehler aufgetreten."_s, u"An unexpected error occurred."_s };
}
// A hint, not a headline: it goes with a message that has already said what is wrong with the
// chosen model.
inline TextPair otherModel()
{
    return { u"Bitte ein anderes Modell wählen oder den Standard des Geräts nehmen."_s,
        u"Please pick a different model, or use the device default."_s };
}

} // namespace mebrix::friendly_errors::shared
