/*
 * Creates a check panel owned by the card and wires the two together, so the card's button starts
 * the panel and its signals drive the card's running state.
 */
#include "screens/settings/attach_connection_check.h"

#include "controls/app_button.h"
#include "screens/connection_check/connection_check_panel.h"
#include "screens/settings/device_connection_card.h"

namespace mebrix::screens {

void attachConnectionCheck(
    DeviceConnectionCard* card, const pairing::PairingService& pairing, const ConnectedAppliance& appliance)
{
    auto* panel = new ConnectionCheckPanel(pairing, appliance.peer, card);
    // The card's own button starts the check.
    panel->button()->hide();
    card->setCheckReport(panel);
    // Captures the panel unguarded: replacing the report deletes it, so replace this action too.
    card->setCheckAction([panel] { panel->start(); });
    QObject::connect(panel, &ConnectionCheckPanel::started, card, [card] { card->setCheckRunning(true); });
    QObject::connect(panel, &ConnectionCheckPanel::finished, card, [card] { card->setCheckRunning(false); });
}

} // namespace mebrix::screens
