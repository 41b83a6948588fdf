#pragma once

#include "discovery/appliance_peer.h"
#include "transport/pinned_connection.h"

#include <QString>

namespace mebrix::screens {

// A paired device with a signed-in user: what the launch gate or the onboarding hands to the shell.
struct ConnectedAppliance {
    discovery::AppliancePeer peer;
    // Carries the bearer token: never logged.
    transport::PinnedConnection connection;
    QString username;

    // The device's display name.
    QString name() const { return peer.displayName(); }
};

} // namespace mebrix::screens
