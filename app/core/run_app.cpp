/*
 * Starts the app in two steps: a window without content first gets a plain background in the
 * desktop's look, and the real root takes its place once the settings have loaded. Loading falls
 * back to an in-memory store when it throws, so the start goes on without persistence. The
 * continuation builds the root, puts it into the window and only then starts the update check.
 */
#include "core/run_app.h"

#include "core/mebrix_app.h"
#include "core/update_check.h"
#include "embedding/messenger.h"
#include "screens/launch_gate.h"
#include "settings/key_value_store.h"
#include "settings/settings_service.h"
#include "theme/mebrix_app_theme.h"
#include "theme/system_appearance.h"
#include "widgets/app_background.h"
#include "widgets/apply_theme.h"

#include <QLoggingCategory>
#include <QMainWindow>
#include <QPointer>

namespace mebrix::core {

Q_LOGGING_CATEGORY(lcStartup, "mebrix.startup", QtInfoMsg)

QCoro::Task<std::unique_ptr<settings::SettingsService>> loadStartupSettings(QString settingsFile)
{
    try {
        co_return co_await settings::SettingsService::loadPersistentOrInMemory(settingsFile);
    } catch (const std::exception& e) {
        qCWarning(lcStartup) << "Einstellungen nicht geladen, diese Sitzung läuft ohne Speicher:" << e.what();
    } catch (...) {
        qCWarning(lcStartup) << "Einstellungen nicht geladen, diese Sitzung läuft ohne Speicher.";
    }
    // C++ does not allow co_await inside a catch handler, so both handlers only log and let
    // control fall through to this fallback.
    co_return co_await settings::SettingsService::load(std::make_shared<settings::InMemoryKeyValueStore>());
}

void runApp(QMainWindow& window, embedding::Messenger& messenger, const QStringList& arguments)
{
    Q_UNUSED(arguments);
    widgets::registerBundledFonts();
    // The desktop's look is read before any palette of ours hides the platform's.
    theme::readSystemAppearanceEarly();
    // Until the settings are in, the window shows the desktop's background (light or dark) rather
    // than a blank white one.
    if (!window.centralWidget()) {
        widgets::applyApplicationTheme(
            theme::MebrixAppTheme::forBrightness(theme::SystemAppearance::instance().dark()));
        window.setCentralWidget(new widgets::AppBackground);
    }

    // Loading may finish after the window or the messenger is gone; these pointers then read null
    // and the continuation gives up instead of using a dangling reference.
    QPointer<QMainWindow> target(&window);
    QPointer<embedding::Messenger> channels(&messenger);
    QCoro::connect(loadStartupSettings(), &window,
        [target, channels](std::unique_ptr<settings::SettingsService> service) {
            if (!target || !channels)
                return;
            auto* app = new MebrixApp(std::move(service), *channels, new screens::LaunchGate);
            // The window takes ownership of the root and disposes of the central widget it
            // replaces.
            target->setCentralWidget(app);
            startUpdateCheck(*app);
        });
}

} // namespace mebrix::core
