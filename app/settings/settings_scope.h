#pragma once

#include <QObject>
#include <QPointer>

namespace mebrix::settings {

class SettingsService;

// Where every screen finds the app's one SettingsService. The root installs it at start; tests
// install their own (and remove it again with install(nullptr)).
//
//   auto& settings = SettingsScope::of();
//   connect(&settings, &SettingsService::themeModeChanged, this, &MyScreen::rebuild);
//
// Listeners of serviceReplaced() hear only about the service object itself being replaced,
// never about changes of its values (those come from the service's own signals).
class SettingsScope final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsScope)

public:
    SettingsScope() = default;

    static SettingsScope& instance();

    // The installed service; one must be installed.
    static SettingsService& of();
    // The installed service, or null.
    static SettingsService* maybeOf();
    // Installs `service` (not owned; null removes). A destroyed service reads as none.
    static void install(SettingsService* service);

Q_SIGNALS:
    void serviceReplaced(mebrix::settings::SettingsService* service);

private:
    QPointer<SettingsService> m_service;
    QMetaObject::Connection m_destroyed;
};

} // namespace mebrix::settings
