#pragma once

#include "screens/settings/settings_sections.h"

#include <QColor>
#include <QIcon>

namespace mebrix::screens {

// Line icons of the settings sections (jump column and headings), plus the few the cards use.
enum class SettingsIcon { shield, unlink, chevronDown, chevronRight, pulse };

QIcon settingsSectionIcon(SettingsSection section, const QColor& color, int size = 18);
QIcon settingsIcon(SettingsIcon icon, const QColor& color, int size = 18);

} // namespace mebrix::screens
