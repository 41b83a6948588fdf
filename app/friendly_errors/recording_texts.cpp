/*
 * Fills the registry with the wording for failures around starting and running a recording.
 * Situations that other clients meet too take their text from the shared functions, and the rest
 * is worded here. No fallback for the whole family is registered here, so a new recording
 * exception needs its own entry to get its own wording.
 */
#include "friendly_errors/family_texts.h"
#include "friendly_errors/shared_texts.h"
#include "recording/recording_exception.h"

namespace mebrix::friendly_errors {

using namespace Qt::StringLiterals;
using namespace recording;

void registerRecordingTexts(FriendlyErrorRegistry& registry)
{
    // The hint offers to stop a stuck recording "here", so it relies on the screen that shows it
    // having such an action.
    registry.add<RecordingAlreadyActiveException>(
        { u"Auf diesem Gerät läuft bereits eine Aufnahme. Bitte warten Sie, bis sie beendet ist."_s,
            u"This device is already recording. Please wait until it has finished."_s },
        TextPair { u"Ist eine frühere Aufnahme hängen geblieben, können Sie sie hier beenden."_s,
            u"If an earlier recording got stuck, you can stop it here."_s });
    registry.add<RecordingRejectedException>(
        { u"Das Gerät hat die Aufnahme abgelehnt."_s, u"The device rejected the recording."_s },
        TextPair {
            u"Bitte erneut versuchen oder neu anmelden."_s, u"Please try again, or sign in again."_s });
    registry.add<RecordingNetworkException>(shared::unreachable(), shared::sameNetworkHint());
    // The shared hint says that a running recording was ended and saved, so this entry covers an
    // account disabled while recording.
    registry.add<RecordingAccountDisabledException>(shared::accountDisabled(), shared::accountDisabledHint());
    registry.add<SessionSetupFailedException>(
        { u"Die Aufnahme konnte nicht angelegt werden."_s, u"The recording could not be created."_s },
        shared::tryAgain());
    // Does not use the shared pin mismatch text: during a recording the user needs to know that it
    // did not start and that no audio left the computer.
    registry.add<RecordingPinMismatchException>(
        { u"Das Gerät konnte sich nicht ausweisen. Die Aufnahme wurde nicht gestartet."_s,
            u"The device could not prove its identity. The recording was not started."_s },
        TextPair { u"Bitte die IT-Betreuung fragen. Es wurde kein Ton übertragen."_s,
            u"Please contact your IT team. No audio was transmitted."_s });
    registry.add<MicUnavailableException>(
        { u"Das Mikrofon ließ sich nicht starten."_s, u"The microphone could not be started."_s },
        TextPair {
            u"Benutzt ein anderes Programm das Mikrofon?"_s, u"Is another program using the microphone?"_s });
    // Kept apart from the unavailable microphone above because the remedy differs: a system
    // setting here, another program there.
    registry.add<MicPermissionDeniedException>({ u"Die App darf das Mikrofon nicht benutzen."_s,
                                                   u"The app is not allowed to use the microphone."_s },
        TextPair { u"Bitte den Zugriff in den Systemeinstellungen erlauben."_s,
            u"Please grant access in your system settings."_s });
}

} // namespace mebrix::friendly_errors
