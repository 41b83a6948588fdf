#pragma once

#include <QStringList>

class QMainWindow;

namespace mebrix::embedding {
class Messenger;
}

namespace mebrix::core {

// The app's entry: loads the settings, builds the root into the host's main window and starts
// the app. The host's channels are reached through `messenger`; `arguments` are not interpreted.
void runApp(QMainWindow& window, embedding::Messenger& messenger, const QStringList& arguments);

} // namespace mebrix::core
