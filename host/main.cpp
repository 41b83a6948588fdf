#include "core/run_app.h"
#include "embedding/messenger.h"
#include "host/host_process.h"
#include "host/host_window.h"
#include "host/platform_session.h"
#include "host/startup_guard.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    using namespace mebrix;
    const QStringList arguments = host::appArguments(argc, argv);
    host::PlatformSession platform;
    host::StartupGuard startupGuard;

    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    // Desktops match the window to the installed desktop entry and its icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.drovanta.Mebrix"));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("com.drovanta.Mebrix"), QIcon(QStringLiteral(":/logo/mebrix-mark.svg"))));

    // The host's and the app's ends of the channels; they outlive the window and everything in it.
    embedding::Messenger hostEnd;
    embedding::Messenger appEnd;
    embedding::Messenger::link(hostEnd, appEnd);

    host::HostWindow window(hostEnd);
    if (!window.createNativeWindow())
        return host::StartupGuard::kExitCode;
    startupGuard.release();
    QObject::connect(&window, &host::HostWindow::closed, &application, &QCoreApplication::quit);

    core::runApp(window, appEnd, arguments);
    host::exitAfterFirstFrameIfAsked(window);
    window.showAfterFirstFrame();
    return application.exec();
}
