#pragma once

#include "theme/mebrix_theme.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace mebrix::embedding {
class Messenger;
}
namespace mebrix::settings {
class SettingsService;
}
namespace mebrix::theme {
class WindowThemeSync;
}
namespace mebrix::widgets {
class AppBackground;
class ScreenStack;
} // namespace mebrix::widgets

namespace mebrix::core {

class UpdateBannerHost;

// The root of the app's widgets. Owns the settings service for the whole run and provides it
// through SettingsScope; applies theme and language, and rebuilds at once when either setting (or,
// with theme "system", the desktop's brightness) changes. Every screen sits, outside in, in the
// caption sync, the update banner host and the app background.
class MebrixApp final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MebrixApp)
public:
    // `home` is the first screen (the launch gate); null leaves the stack empty.
    MebrixApp(std::unique_ptr<settings::SettingsService> settings, embedding::Messenger& messenger,
        QWidget* home = nullptr, QWidget* parent = nullptr);
    ~MebrixApp() override;

    static MebrixApp* of(const QWidget* widget);

    settings::SettingsService& settings() const { return *m_settings; }
    const theme::MebrixTheme& theme() const { return m_theme; }
    widgets::ScreenStack* screens() const { return m_screens; }
    UpdateBannerHost* updateBannerHost() const { return m_bannerHost; }
    widgets::AppBackground* background() const { return m_background; }
    const theme::WindowThemeSync& windowThemeSync() const { return *m_themeSync; }

    // How many times the root has been built (1 after construction).
    int buildCount() const { return m_buildCount; }
    // The theme the settings and the desktop ask for now.
    theme::MebrixTheme resolveTheme() const;

Q_SIGNALS:
    // The root applied theme and language anew; `themeChanged` when the look changed.
    void rebuilt(bool themeChanged);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    std::unique_ptr<settings::SettingsService> m_settings;
    theme::WindowThemeSync* m_themeSync;
    widgets::ScreenStack* m_screens;
    widgets::AppBackground* m_background;
    UpdateBannerHost* m_bannerHost;
    theme::MebrixTheme m_theme;
    int m_buildCount = 0;
};

} // namespace mebrix::core
