// An empty app for measuring the host alone: one label as the window's content.
#include "core/run_app.h"

#include <QLabel>
#include <QMainWindow>

namespace mebrix::core {

void runApp(QMainWindow& window, embedding::Messenger&, const QStringList&)
{
    window.setCentralWidget(new QLabel(QStringLiteral("Mebrix"), &window));
}

} // namespace mebrix::core
