#pragma once

#include "settings/setting_enums.h"

namespace mebrix::settings {

// What the personal settings fall back to when the account is forgotten (sign-out). The
// transcript language is the one the settings held when the defaults were first needed.
struct PersonalDefaults {
    AppLanguage appLanguage = AppLanguage::system;
    ThemeMode themeMode = ThemeMode::dark;
    TranscriptLanguage transcriptLanguage = TranscriptLanguage::german;
};

} // namespace mebrix::settings
