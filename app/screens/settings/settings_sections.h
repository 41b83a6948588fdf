#pragma once

#include <QList>
#include <QString>

namespace mebrix::screens {

// The three groups of the settings screen, in their order.
enum class SettingsGroup { account, device, other };

// The sections of the settings screen, in their order.
enum class SettingsSection { profile, password, appearance, language, recording, device, microphone, technical, admin };

QList<SettingsGroup> allSettingsGroups();
// The sections of `group`, in order.
QList<SettingsSection> settingsSectionsOf(SettingsGroup group);
SettingsGroup groupOf(SettingsSection section);

// Texts in the active language; a group without hint gives an empty text.
QString settingsGroupLabel(SettingsGroup group);
QString settingsGroupHint(SettingsGroup group);
QString settingsSectionLabel(SettingsSection section);
// A stable name for object names and tests ("profile", "device", …).
QString settingsSectionKey(SettingsSection section);

} // namespace mebrix::screens
