#pragma once

namespace mebrix::core {

class MebrixApp;

// Starts the release check without waiting for it; its stages show in the app's update banner
// host. Not wired up yet: does nothing.
void startUpdateCheck(MebrixApp& app);

} // namespace mebrix::core
