#pragma once

#include "pairing/pairing_service.h"
#include "screens/connected_appliance.h"

namespace mebrix::screens {

class DeviceConnectionCard;

// Puts the connection check into the device card: the card's "Verbindung prüfen" starts it, its
// spinner runs with it, and the report shows under the card's buttons.
void attachConnectionCheck(
    DeviceConnectionCard* card, const pairing::PairingService& pairing, const ConnectedAppliance& appliance);

} // namespace mebrix::screens
