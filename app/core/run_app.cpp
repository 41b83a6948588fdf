#include "core/run_app.h"

#include <QLabel>
#include <QMainWindow>

namespace mebrix::core {

void runApp(QMainWindow& window, embedding::Messenger& messenger, const QStringList& arguments)
{
    Q_UNUSED(messenger);
    Q_UNUSED(arguments);
    window.setCentralWidget(new QLabel(QStringLiteral("Mebrix"), &window));
}

} // namespace mebrix::core
