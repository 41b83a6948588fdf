#include "core/mebrix_app.h"
#include "core/run_app.h"
#include "embedding/messenger.h"
#include "settings/preferences_store.h"
#include "settings/settings_service.h"
#include "theme/current_theme.h"
#include "theme/system_appearance.h"

#include <QDir>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPalette>
#include <QTest>

using namespace mebrix;
using namespace Qt::StringLiterals;

// A light desktop that answers neither through gsettings (not on PATH here) nor through a GTK
// settings file (XDG_CONFIG_HOME is an empty folder): only the platform theme's palette says it is
// light. The theme mode "system" must start light and stay light.
class TestLightDesktopStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).removeRecursively();
        QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
        // The offscreen platform's theme is light: the premise of this test.
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() >= 128);
    }

    void systemModeStartsLight()
    {
        {
            auto store = settings::PreferencesStore::open();
            QCoro::waitFor(store->write(u"mebrix.settings.themeMode"_s, u"system"_s));
        }
        QMainWindow window;
        embedding::Messenger messenger;
        core::runApp(window, messenger, {});
        // Already the stand-in background before the settings are in.
        QVERIFY(!theme::CurrentTheme::instance().theme().dark);
        QCOMPARE(theme::SystemAppearance::instance().platformPaletteDark(), std::optional<bool>(false));

        QTRY_VERIFY(qobject_cast<core::MebrixApp*>(window.centralWidget()));
        auto* app = qobject_cast<core::MebrixApp*>(window.centralWidget());
        QCOMPARE(app->settings().themeMode(), settings::ThemeMode::system);
        QVERIFY(!app->theme().dark);

        // The desktop's settings were asked again (the app palette is ours now): still light.
        theme::SystemAppearance::instance().refresh();
        QTest::qWait(200);
        QVERIFY(!theme::SystemAppearance::instance().dark());
        QVERIFY(!app->theme().dark);
    }
};

QTEST_MAIN(TestLightDesktopStart)
#include "test_light_desktop_start.moc"
