/*
 * Builds the whole app around a LaunchGate and checks what a change of settings or of the
 * desktop's appearance does to it: theme, palette, texts, blend overlay and the messages to the
 * host. Each test pairs a MebrixApp with in-memory settings and a FakeHostCaption that records the
 * dark flags it is sent. Settings changes take effect within the setter call, while host messages
 * arrive later, so a test flushes the host before it compares them. Theme, appearance and language
 * live in process-wide singletons, and init() gives the appearance and the system locale known
 * values before each test.
 */
#include "core/mebrix_app.h"
#include "core/theme_transition.h"
#include "core/update_banner_host.h"
#include "embedding/messenger.h"
#include "l10n/active_language.h"
#include "screens/launch_gate.h"
#include "screens/splash_view.h"
#include "settings/key_value_store.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "theme/current_theme.h"
#include "theme/mebrix_app_theme.h"
#include "theme/system_appearance.h"
#include "theme/window_theme_sync.h"
#include "widgets/app_background.h"
#include "widgets/decorative.h"
#include "widgets/mebrix_face.h"
#include "widgets/mebrix_wave.h"
#include "widgets/screen_stack.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace mebrix;
using namespace Qt::StringLiterals;
using settings::AppLanguage;
using settings::ThemeMode;

namespace {

const QString kChannel = QString::fromLatin1(theme::kWindowThemeChannel);

// The host's side of the window theme channel, on a real messenger.
struct FakeHostCaption {
    // The app is handed this messenger by reference, so every test declares its host before the
    // app, which is then destroyed first.
    embedding::Messenger messenger;
    QList<bool> sent;

    FakeHostCaption()
    {
        // The handler captures this, so the struct must stay at one address: copying or moving it
        // would leave the handler writing to the old object.
        messenger.setHandler(
            kChannel, [this](QString method, QVariant arguments) -> QCoro::Task<embedding::MethodResult> {
                // Other methods are answered but not recorded, which is why the marker from
                // flush() does not show up in the list.
                if (method == u"setDark"_s)
                    sent << arguments.toBool();
                co_return embedding::MethodResult::success();
            });
    }

    // Calls arrive in order: once a marker sent last has arrived, everything before it has too.
    void flush()
    {
        // Declared before the context object and so destroyed after it; the reply callback writes
        // to it by reference.
        bool done = false;
        QObject context;
        messenger.send(
            kChannel, u"marker"_s, {}, &context, [&done](const embedding::MethodResult&) { done = true; });
        // A timeout here returns from flush() alone. The test is marked as failed but carries on
        // with the messages that did arrive.
        QTRY_VERIFY(done);
    }
};

// Each call makes a new empty store, so a test begins with the defaults, and nothing it sets
// reaches another test or the disk. waitFor blocks until the load has finished.
std::unique_ptr<settings::SettingsService> freshSettings()
{
    return QCoro::waitFor(
        settings::SettingsService::load(std::make_shared<settings::InMemoryKeyValueStore>()));
}

} // namespace

class TestMebrixApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // There is no cleanup(), so a test that turns motion on or changes the locale relies on this
    // to undo it for the next one. Reduced motion is the default here because most tests want no
    // running animation or blend.
    void init()
    {
        theme::SystemAppearance::instance().setReducedMotion(true);
        theme::SystemAppearance::instance().setDark(false);
        l10n::ActiveLanguage::instance().setSystemLocale(QLocale(u"de_DE"_s));
    }

    void wrapsScreensAndProvidesSettings()
    {
        FakeHostCaption host;
        auto service = freshSettings();
        // Taken before the move below, which leaves service null. It lets the test check that the
        // app and the scope both use this very object.
        settings::SettingsService* raw = service.get();
        auto* gate = new screens::LaunchGate;
        core::MebrixApp app(std::move(service), host.messenger, gate);

        QCOMPARE(&settings::SettingsScope::of(), raw);
        QCOMPARE(&app.settings(), raw);
        // Outside in: caption sync (an object), update banner host, background, the screens.
        QCOMPARE(app.updateBannerHost()->parentWidget(), &app);
        QVERIFY(!app.updateBannerHost()->banner());
        QCOMPARE(app.updateBannerHost()->content(), app.background());
        QCOMPARE(app.background()->content(), app.screens());
        QCOMPARE(app.screens()->top(), gate);
        QCOMPARE(widgets::ScreenStack::of(gate), app.screens());
        QCOMPARE(core::MebrixApp::of(gate->splash()), &app);
        QVERIFY(!gate->autoFillBackground());
        // Putting the whole tree together counts as one build, the baseline for the rebuild counts
        // in the language test.
        QCOMPARE(app.buildCount(), 1);

        // Defaults: dark theme, told to the host once.
        QVERIFY(app.theme().dark);
        // init() made the desktop light, so a dark theme here shows that the default mode does not
        // follow the desktop.
        QCOMPARE(theme::CurrentTheme::instance().theme(), theme::MebrixAppTheme::dark());
        QCOMPARE(qApp->palette().color(QPalette::Window), theme::MebrixColors::dark().background);
        // The calls travel through the event loop, so without this wait the list could still be
        // empty.
        host.flush();
        QCOMPARE(host.sent, QList<bool>({ true }));
    }

    void themeModeChangeRebuilds()
    {
        FakeHostCaption host;
        core::MebrixApp app(freshSettings(), host.messenger, new screens::LaunchGate);
        QSignalSpy rebuilt(&app, &core::MebrixApp::rebuilt);

        app.settings().setThemeMode(ThemeMode::light);
        // Read right after the setter with no event loop in between, so the rebuild must be
        // synchronous and must happen exactly once.
        QCOMPARE(rebuilt.size(), 1);
        QCOMPARE(rebuilt.last().first().toBool(), true);
        QVERIFY(!app.theme().dark);
        QCOMPARE(qApp->palette().color(QPalette::Window), theme::MebrixColors::light().background);
        QCOMPARE(theme::CurrentTheme::instance().theme(), theme::MebrixAppTheme::light());

        // "system" follows the desktop: light now, then dark.
        app.settings().setThemeMode(ThemeMode::system);
        QVERIFY(!app.theme().dark);
        // No setting changes here: in the system mode the app has to react to the appearance
        // singleton by itself.
        theme::SystemAppearance::instance().setDark(true);
        QVERIFY(app.theme().dark);
        theme::SystemAppearance::instance().setDark(false);
        QVERIFY(!app.theme().dark);
        // A fixed mode ignores the desktop.
        app.settings().setThemeMode(ThemeMode::dark);
        theme::SystemAppearance::instance().setDark(false);
        QVERIFY(app.theme().dark);

        host.flush();
        // dark (first frame), light, [system: light, no message], dark, light, dark.
        QCOMPARE(host.sent, QList<bool>({ true, false, true, false, true }));
    }

    // The first two rows set the desktop to the opposite language, so an explicit choice has to
    // win over it. The last two leave the choice to the desktop, where French falls back to
    // German.
    void languageChangeRebuilds_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("systemLocale");
        QTest::addColumn<QString>("status");
        QTest::newRow("German") << AppLanguage::german << u"en_US"_s << u"Gerät wird gesucht"_s;
        QTest::newRow("English") << AppLanguage::english << u"de_DE"_s << u"Looking for your device"_s;
        QTest::newRow("system, English desktop")
            << AppLanguage::system << u"en_GB"_s << u"Looking for your device"_s;
        QTest::newRow("system, French desktop")
            << AppLanguage::system << u"fr_FR"_s << u"Gerät wird gesucht"_s;
    }

    void languageChangeRebuilds()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, systemLocale);
        QFETCH(QString, status);
        l10n::ActiveLanguage::instance().setSystemLocale(QLocale(systemLocale));
        FakeHostCaption host;
        auto* gate = new screens::LaunchGate;
        core::MebrixApp app(freshSettings(), host.messenger, gate);
        // Start from the other language, so that the switch is a real change.
        const AppLanguage other = status.startsWith(u"Gerät"_s) ? AppLanguage::english : AppLanguage::german;
        // For the English desktop row this picks German first, so the later switch to system
        // really changes the text. Without it the app might already show the expected language and
        // the test would prove nothing.
        app.settings().setAppLanguage(other);
        QVERIFY(gate->splash()->statusText() != status);

        // Read after the switch to the other language, since that switch may or may not have
        // caused a rebuild of its own, depending on the row.
        const int before = app.buildCount();
        app.settings().setAppLanguage(language);
        QCOMPARE(app.buildCount(), before + 1);
        QCOMPARE(gate->splash()->statusText(), status);
        QCOMPARE(app.locale().language(), status.startsWith(u"Gerät"_s) ? QLocale::German : QLocale::English);
        // The theme did not change, so the host hears nothing new.
        host.flush();
        QCOMPARE(host.sent, QList<bool>({ true }));
    }

    void themeChangeBlendsUnlessMotionIsReduced_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    void themeChangeBlendsUnlessMotionIsReduced()
    {
        QFETCH(bool, reduced);
        // Overrides the value from init() before the app exists, so that the app runs under the
        // row's setting from its first build.
        theme::SystemAppearance::instance().setReducedMotion(reduced);
        FakeHostCaption host;
        core::MebrixApp app(freshSettings(), host.messenger, new screens::LaunchGate);
        app.resize(800, 600);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // The first build has no earlier look to blend from, so showing the window must not create
        // an overlay.
        QVERIFY(!app.findChild<core::ThemeTransition*>());

        app.settings().setThemeMode(ThemeMode::light);
        auto* blend = app.findChild<core::ThemeTransition*>();
        // findChild gives null when there is no overlay. The row with motion must have one at
        // once, the reduced row none.
        QCOMPARE(bool(blend), !reduced);
        if (blend) {
            QVERIFY(widgets::isDecorative(blend));
            // The overlay covers the whole app, so without this attribute it would swallow clicks
            // for as long as the blend runs.
            QVERIFY(blend->testAttribute(Qt::WA_TransparentForMouseEvents));
            QCOMPARE(blend->geometry(), app.rect());
            // The overlay removes itself when the blend ends, so blend must not be used after this
            // line.
            QTRY_VERIFY(!app.findChild<core::ThemeTransition*>());
        }
        // A rebuild without a change of look does not blend.
        app.settings().setAppLanguage(AppLanguage::english);
        QVERIFY(!app.findChild<core::ThemeTransition*>());
    }

    void splashMotionFollowsPreference()
    {
        // Turns motion back on, since with the value from init() nothing on the splash would
        // animate.
        theme::SystemAppearance::instance().setReducedMotion(false);
        FakeHostCaption host;
        auto* gate = new screens::LaunchGate;
        core::MebrixApp app(freshSettings(), host.messenger, gate);
        app.resize(1000, 700);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        widgets::MebrixFace* face = gate->splash()->face();
        QCOMPARE(face->faceSize(), 176);
        QVERIFY(face->isLively());
        QVERIFY(face->isAnimating());
        QVERIFY(gate->splash()->wave()->isAnimating());
        // One change of the preference has to stop both nested widgets at once and put the face
        // back to looking ahead with open eyes.
        theme::SystemAppearance::instance().setReducedMotion(true);
        QVERIFY(!face->isAnimating());
        QVERIFY(!gate->splash()->wave()->isAnimating());
        QCOMPARE(face->motion().gaze(), QPointF());
        QCOMPARE(face->motion().blinkAmount(), 0.0);
    }

    void everyControlIsNamedAndDecorationHidden()
    {
        FakeHostCaption host;
        core::MebrixApp app(freshSettings(), host.messenger, new screens::LaunchGate);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const QList<QWidget*> all = app.findChildren<QWidget*>();
        for (QWidget* w : all) {
            // Hidden widgets are skipped, because neither the keyboard nor a screen reader can get
            // to them.
            if (!w->isVisible())
                continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            QVERIFY(iface);
            // Only widgets reachable with Tab must have a name; the class name in the message
            // tells which one lacks it.
            if (w->focusPolicy() & Qt::TabFocus)
                QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), w->metaObject()->className());
        }
        QVERIFY(widgets::isDecorative(app.findChild<widgets::MebrixFace*>()));
        QVERIFY(widgets::isDecorative(app.findChild<widgets::MebrixWave*>()));
    }

    void screenshots_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("de-dark") << AppLanguage::german << ThemeMode::dark;
        QTest::newRow("de-light") << AppLanguage::german << ThemeMode::light;
        QTest::newRow("en-dark") << AppLanguage::english << ThemeMode::dark;
        QTest::newRow("en-light") << AppLanguage::english << ThemeMode::light;
    }

    // Pictures of the start splash for people to look at (written beside the test binary).
    void screenshots()
    {
        QFETCH(AppLanguage, language);
        QFETCH(ThemeMode, mode);
        FakeHostCaption host;
        auto service = freshSettings();
        // Set before the app is built, so the first build already has the row's look and no
        // rebuild is needed. With reduced motion from init(), the face and the wave also stand
        // still in the picture.
        service->setAppLanguage(language);
        service->setThemeMode(mode);
        core::MebrixApp app(std::move(service), host.messenger, new screens::LaunchGate);
        app.resize(1280, 720);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const QImage shot = app.grab().toImage();
        // grab() gives device pixels, so this size and the sample point below assume a device
        // pixel ratio of 1.
        QCOMPARE(shot.size(), QSize(1280, 720));
        // The background really is the theme's (sampled at the bottom edge, away from the glow).
        const QColor expected = app.theme().colors.background;
        const QColor corner = shot.pixelColor(640, 715);
        // Compares lightness on the scale from 0 to 255, not the hue. The margin of 24 allows for
        // some tint over the plain background colour.
        QVERIFY2(qAbs(corner.lightness() - expected.lightness()) < 24, qPrintable(corner.name()));
        const QString dir = QDir(QString::fromLatin1(QT_TESTCASE_BUILDDIR)).filePath(u"screenshots"_s);
        QDir().mkpath(dir);
        // The row's tag goes into the name, as in splash-de-dark.png, so the four rows do not
        // overwrite each other, but a later run does.
        QVERIFY(shot.save(
            QDir(dir).filePath(u"splash-%1.png"_s.arg(QString::fromLatin1(QTest::currentDataTag())))));
    }
};

QTEST_MAIN(TestMebrixApp)
#include "test_mebrix_app.moc"
