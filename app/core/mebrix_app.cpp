/*
 * Ties settings, language, theme and the widget tree together in one root widget. Construction
 * publishes the settings, lets the language follow them, subscribes to changes and builds once
 * before the first screen is added. Later changes of theme mode, language or desktop brightness
 * run through rebuild(), which resolves the theme, applies it to the application and the window,
 * and then announces the result. The destructor withdraws the global registrations before the
 * settings service goes.
 */
#include "core/mebrix_app.h"

#include "core/theme_transition.h"
#include "core/update_banner_host.h"
#include "l10n/active_language.h"
#include "recording/recording_exit_guard.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "theme/mebrix_app_theme.h"
#include "theme/system_appearance.h"
#include "theme/window_theme_sync.h"
#include "widgets/app_background.h"
#include "widgets/apply_theme.h"
#include "widgets/screen_stack.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace mebrix::core {

// Members are initialised in the order the class declares them, and each layer takes the one
// before it: screens, background, banner host. Reordering those fields would pass on pointers that
// are not set yet.
MebrixApp::MebrixApp(std::unique_ptr<settings::SettingsService> settings, embedding::Messenger& messenger,
    QWidget* home, QWidget* parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
    , m_themeSync(new theme::WindowThemeSync(messenger, this))
    , m_screens(new widgets::ScreenStack)
    , m_background(new widgets::AppBackground(m_screens))
    , m_bannerHost(new UpdateBannerHost(m_background, this))
{
    Q_ASSERT(m_settings);
    setObjectName(QStringLiteral("MebrixApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bannerHost);

    settings::SettingsScope::install(m_settings.get());
    // The shell's recording exit guard answers the host's close requests on this end.
    recording::RecordingExitGuard::setAppMessenger(&messenger);
    // The language follows the setting first, so that a rebuild already sees the new one.
    l10n::ActiveLanguage::instance().follow(m_settings.get());
    setLocale(l10n::ActiveLanguage::instance().locale());

    connect(m_settings.get(), &settings::SettingsService::themeModeChanged, this, &MebrixApp::rebuild);
    connect(m_settings.get(), &settings::SettingsService::appLanguageChanged, this, &MebrixApp::rebuild);
    connect(&theme::SystemAppearance::instance(), &theme::SystemAppearance::darkChanged, this,
        &MebrixApp::rebuild);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The desktop may have switched its look while the app was in the background.
        connect(gui, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                theme::SystemAppearance::instance().refresh();
        });
    }

    // Runs before the home screen is added, so theme and locale are already applied when it enters
    // the stack.
    rebuild();
    if (home)
        m_screens->replaceAll(home);
}

MebrixApp::~MebrixApp()
{
    // The language object outlives this widget and must stop following a service that is about to
    // be destroyed.
    l10n::ActiveLanguage::instance().follow(nullptr);
    // Cleared only while it still points to this service, so a scope installed by someone else
    // since then stays in place.
    if (settings::SettingsScope::maybeOf() == m_settings.get())
        settings::SettingsScope::install(nullptr);
    // Screens go before the service they may still be listening to.
    delete m_bannerHost;
}

MebrixApp* MebrixApp::of(const QWidget* widget)
{
    // The search starts at the widget itself, so the root finds itself; a null widget yields null.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* app = qobject_cast<MebrixApp*>(const_cast<QWidget*>(w)))
            return app;
    }
    return nullptr;
}

theme::MebrixTheme MebrixApp::resolveTheme() const
{
    switch (m_settings->themeMode()) {
    case settings::ThemeMode::light:
        return theme::MebrixAppTheme::light();
    case settings::ThemeMode::dark:
        return theme::MebrixAppTheme::dark();
    case settings::ThemeMode::system:
        break;
    }
    return theme::MebrixAppTheme::forBrightness(theme::SystemAppearance::instance().dark());
}

void MebrixApp::rebuild()
{
    const theme::MebrixTheme next = resolveTheme();
    // The first build counts as a change even if the theme equals the default one. A change of
    // language alone leaves this false, so nothing is blended.
    const bool themeChanged = m_buildCount == 0 || next != m_theme;
    // Blend from the old look unless this is the first build or motion is unwelcome.
    if (themeChanged && m_buildCount > 0 && isVisible() && !theme::reducedMotion())
        new ThemeTransition(this);
    // The transition takes its picture on construction, so the new theme may be applied only after
    // that point.
    m_theme = next;
    widgets::applyApplicationTheme(next);
    setLocale(l10n::ActiveLanguage::instance().locale());
    m_themeSync->sync(next.dark);
    // Raised before the signal, so listeners already read the new count.
    ++m_buildCount;
    Q_EMIT rebuilt(themeChanged);
}

void MebrixApp::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only the reading is refreshed here; a rebuild comes through the darkChanged connection.
    if (event->type() == QEvent::ThemeChange)
        theme::SystemAppearance::instance().refresh();
}

} // namespace mebrix::core
