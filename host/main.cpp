#include "core/run_app.h"
#include "embedding/messenger.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    mebrix::embedding::Messenger messenger;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Mebrix"));
    mebrix::core::runApp(window, messenger, application.arguments().mid(1));
    window.show();
    return application.exec();
}
