#pragma once

#include "discovery/appliance_peer.h"
#include "pairing/pairing_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>

class QWidget;

namespace mebrix::recording {
class RecordingSession;
}

namespace mebrix::screens {

// What signing out or disconnecting works on.
struct AccountExit {
    discovery::AppliancePeer peer;
    pairing::PairingService pairing;
    // The shell's recording session, or null when none was made.
    std::function<recording::RecordingSession*()> recording;
};

// Both questions before anything is stopped: "Aufnahme läuft" while a recording connects or
// runs, then "Abmelden?". True only when every question shown was accepted.
QCoro::Task<bool> askToSignOut(QPointer<QWidget> anchor, bool recordingRuns);
// "Verbindung trennen?"; true when accepted.
QCoro::Task<bool> askToDisconnect(QPointer<QWidget> anchor);

// Stops a running recording (the appliance is told and keeps it), forgets the account's personal
// settings on this computer, and ends the session at the device; the pin stays. Failures of the
// last step go to the caller.
QCoro::Task<> signOutOfDevice(AccountExit exit);
// The same, but forgets the device itself: its pin and every session under it.
QCoro::Task<> disconnectFromDevice(AccountExit exit);

} // namespace mebrix::screens
