/*
 * Asks before the user signs out or disconnects, and carries out either exit. The questions change
 * nothing: the caller awaits one of the ask functions and, on true, runs the matching exit
 * function. Both exits share the same order, which is stopping the recording, forgetting the
 * account's settings, then the call to the pairing service, and differ only in that last call.
 */
#include "screens/settings/account_exit.h"

#include "controls/confirm_dialog.h"
#include "l10n/l.h"
#include "recording/recording_session.h"
#include "screens/shell/shell_icons.h"
#include "screens/settings/settings_icons.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "theme/current_theme.h"

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

namespace {

// A recording still running is stopped cleanly first, so the appliance keeps all of it.
QCoro::Task<> stopRecording(std::function<recording::RecordingSession*()> recording)
{
    // Both an empty function and one that returns null mean there is nothing to stop.
    recording::RecordingSession* session = recording ? recording() : nullptr;
    if (!session)
        co_return;
    auto stopping = session->stopBeforeSignOut();
    co_await std::move(stopping);
}

void forgetAccountSettings()
{
    // Afterwards personal changes are neither kept for the old account nor sent to it.
    if (settings::SettingsService* service = settings::SettingsScope::maybeOf())
        service->forgetAccount();
}

} // namespace

// The recording is not stopped here, so accepting the first question and refusing the second
// leaves it running. The anchor is a QPointer because its widget may be destroyed while a dialog
// is open.
QCoro::Task<bool> askToSignOut(QPointer<QWidget> anchor, bool recordingRuns)
{
    if (recordingRuns) {
        controls::ConfirmDialogOptions recording;
        recording.title = L::pick(u"Aufnahme läuft"_s, u"Recording in progress"_s);
        recording.body = L::pick(
            u"Beim Abmelden wird die laufende Aufnahme beendet und gespeichert. Danach können Sie das Konto wechseln."_s,
            u"Signing out stops the running recording and saves it. You can switch accounts afterwards."_s);
        recording.confirmLabel = L::pick(u"Aufnahme beenden"_s, u"Stop recording"_s);
        recording.destructive = true;
        auto asking = controls::showConfirmDialog(anchor, recording);
        const std::optional<bool> stop = co_await std::move(asking);
        // The answer is optional: comparing with true treats a missing answer like a refusal. A
        // vanished anchor also ends the flow, since the next dialog needs it.
        if (!anchor || stop != true)
            co_return false;
    }
    controls::ConfirmDialogOptions signOut;
    signOut.title = L::pick(u"Abmelden?"_s, u"Sign out?"_s);
    signOut.body = L::pick(
        u"Sie melden sich von diesem Gerät ab. Das Gerät bleibt vertrauenswürdig, Sie können sich danach gleich mit einem anderen Konto anmelden."_s,
        u"You will be signed out on this device. The device stays trusted, so you can sign in with a different account right away."_s);
    signOut.confirmLabel = L::pick(u"Abmelden"_s, u"Sign out"_s);
    signOut.icon = shellIcon(ShellIcon::signOut, theme::colors().onAccent, 18);
    auto asking = controls::showConfirmDialog(anchor, signOut);
    const std::optional<bool> answer = co_await std::move(asking);
    co_return anchor && answer == true;
}

// Like the sign-out question, this yields false when the anchor is gone by the time the answer
// arrives, even if that answer was yes.
QCoro::Task<bool> askToDisconnect(QPointer<QWidget> anchor)
{
    controls::ConfirmDialogOptions options;
    options.title = L::pick(u"Verbindung trennen?"_s, u"Disconnect?"_s);
    options.body = L::pick(
        u"Die App vergisst dieses Gerät und Ihre Anmeldung. Beim nächsten Start läuft die Einrichtung erneut."_s,
        u"The app will forget this device and your sign-in. Setup will run again the next time it starts."_s);
    options.confirmLabel = L::pick(u"Trennen"_s, u"Disconnect"_s);
    options.icon = settingsIcon(SettingsIcon::unlink, theme::colors().onError, 18);
    options.destructive = true;
    auto asking = controls::showConfirmDialog(anchor, options);
    const std::optional<bool> answer = co_await std::move(asking);
    co_return anchor && answer == true;
}

// The exit data is taken by value, so it lives in the coroutine frame and stays valid across every
// suspension, whatever the caller does with its own copy.
QCoro::Task<> signOutOfDevice(AccountExit exit)
{
    // Stopping comes first and is awaited, so the session at the device has not yet been ended by
    // this function while the recording finishes.
    auto stopping = stopRecording(exit.recording);
    co_await std::move(stopping);
    forgetAccountSettings();
    auto signingOut = exit.pairing.signOut(exit.peer);
    co_await std::move(signingOut);
}

QCoro::Task<> disconnectFromDevice(AccountExit exit)
{
    auto stopping = stopRecording(exit.recording);
    co_await std::move(stopping);
    // Done before the unpin call, so a failure of that call does not leave this step out.
    forgetAccountSettings();
    auto unpinning = exit.pairing.unpin(exit.peer);
    co_await std::move(unpinning);
}

} // namespace mebrix::screens
