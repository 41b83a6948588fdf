/*
 * Gives access to one settings service through a process-wide QPointer and announces when that
 * service is replaced or destroyed. install() changes the pointer, of() and maybeOf() read it.
 */
#include "settings/settings_scope.h"

#include "settings/settings_service.h"

namespace mebrix::settings {

Q_GLOBAL_STATIC(SettingsScope, settingsScope)

SettingsScope& SettingsScope::instance()
{
    return *settingsScope();
}

SettingsService& SettingsScope::of()
{
    SettingsService* service = maybeOf();
    Q_ASSERT_X(service, "SettingsScope::of", "no SettingsService installed");
    return *service;
}

SettingsService* SettingsScope::maybeOf()
{
    return instance().m_service.data();
}

void SettingsScope::install(SettingsService* service)
{
    SettingsScope& scope = instance();
    if (scope.m_service == service)
        return;
    // Drops the link to the previous service first; otherwise its later destruction would announce
    // null although a new one is installed. On the first install there is no connection and
    // nothing happens.
    QObject::disconnect(scope.m_destroyed);
    scope.m_service = service;
    if (service) {
        // Qt clears QPointers before it emits destroyed, so listeners that call maybeOf() here
        // already get null.
        scope.m_destroyed = connect(
            service, &QObject::destroyed, &scope, [&scope] { Q_EMIT scope.serviceReplaced(nullptr); });
    }
    Q_EMIT scope.serviceReplaced(service);
}

} // namespace mebrix::settings
