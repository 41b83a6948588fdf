#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>

class QMainWindow;

namespace mebrix::embedding {
class Messenger;
}
namespace mebrix::settings {
class SettingsService;
}

namespace mebrix::core {

// The app's entry: loads the settings, builds the root into the host's main window and starts
// the app. The host's channels are reached through `messenger`; `arguments` are not interpreted.
// Returns at once; the root appears in the window as soon as the settings are loaded (at once
// with the local preferences store).
void runApp(QMainWindow& window, embedding::Messenger& messenger, const QStringList& arguments);

// The user's persistent settings, or, when they cannot be opened or read, empty in-memory ones for
// this run. Never fails and reports nothing to the user.
QCoro::Task<std::unique_ptr<settings::SettingsService>> loadStartupSettings(QString settingsFile = {});

} // namespace mebrix::core
