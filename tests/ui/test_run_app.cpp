/*
 * Starts the app as the program does, through runApp, with a real preferences store on disk, and
 * checks that stored values take effect and that changes are written back. It also checks that
 * startup settings still load, in memory, when the store cannot be opened.
 */
#include "core/mebrix_app.h"
#include "core/run_app.h"
#include "embedding/messenger.h"
#include "screens/launch_gate.h"
#include "settings/preferences_store.h"
#include "settings/settings_service.h"
#include "widgets/screen_stack.h"

#include <QDir>
#include <QFontDatabase>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace mebrix;
using namespace Qt::StringLiterals;

// Runs with XDG_CONFIG_HOME in the build folder, so the user's real preferences stay untouched.
class TestRunApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Whatever the folder holds is deleted, so the variable must name a throwaway folder.
    // Leftovers of an earlier run would otherwise count as stored settings.
    void initTestCase()
    {
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).removeRecursively();
        QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
    }

    void startsWithStoredSettings()
    {
        {
            // The inner scope closes this store before the app opens its own.
            auto store = settings::PreferencesStore::open();
            QCoro::waitFor(store->write(u"mebrix.settings.themeMode"_s, u"light"_s));
            QCoro::waitFor(store->write(u"mebrix.settings.appLanguage"_s, u"en"_s));
        }
        QMainWindow window;
        embedding::Messenger messenger;
        core::runApp(window, messenger, { u"--ignored"_s });
        // The central widget appears once the settings are loaded, after runApp has returned,
        // hence the polling.
        QTRY_VERIFY(qobject_cast<core::MebrixApp*>(window.centralWidget()));
        auto* app = qobject_cast<core::MebrixApp*>(window.centralWidget());
        QVERIFY(!app->theme().dark);
        QCOMPARE(app->settings().appLanguage(), settings::AppLanguage::english);
        QVERIFY(qobject_cast<screens::LaunchGate*>(app->screens()->top()));
        QVERIFY(QFontDatabase::families().contains(u"Montserrat"_s));
        QVERIFY(QFontDatabase::families().contains(u"IBM Plex Mono"_s));

        // A change is stored at once.
        app->settings().setThemeMode(settings::ThemeMode::dark);
        // A second store reads the value back while the app still runs, so the change cannot be
        // waiting for shutdown.
        auto store = settings::PreferencesStore::open();
        QCOMPARE(
            QCoro::waitFor(store->read(u"mebrix.settings.themeMode"_s)), std::optional<QString>(u"dark"_s));
    }

    void unusableStoreGivesDefaultsInMemory()
    {
        // A folder where the settings file should be cannot be opened as one.
        QTemporaryDir folder;
        auto service = QCoro::waitFor(core::loadStartupSettings(folder.path()));
        QVERIFY(service);
        QCOMPARE(service->themeMode(), settings::ThemeMode::dark);
        QCOMPARE(service->appLanguage(), settings::AppLanguage::system);
        service->setThemeMode(settings::ThemeMode::light);
        QCOMPARE(service->themeMode(), settings::ThemeMode::light);
        // Nothing reached the disk.
        QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }
};

QTEST_MAIN(TestRunApp)
#include "test_run_app.moc"
