#pragma once

#include "rights/user_rights.h"
#include "screens/connected_appliance.h"
#include "screens/settings/settings_sections.h"

#include <QWidget>
#include <functional>

namespace mebrix::screens {

// What a section's card gets from the settings screen. The rights and the settings store are
// found through their scopes (RightsScope, SettingsScope).
struct SettingsCardContext {
    ConnectedAppliance appliance;
    // Replaces the shell's rights (after a profile change).
    std::function<void(const rights::UserRights&)> rightsChanged;
};

// The body of an account or microphone section: profile, password, appearance, language,
// recording and microphone. Other sections are built by the screen itself and give null here.
using SettingsCardFactory
    = std::function<QWidget*(SettingsSection section, const SettingsCardContext& context, QWidget* parent)>;

// The default factory: ProfileCard, PasswordCard, AppearanceSection, LanguageSection, RecordingCard
// and MicrophoneCard, each named "settingsCard-<section>".
QWidget* makeSettingsCard(SettingsSection section, const SettingsCardContext& context, QWidget* parent);

} // namespace mebrix::screens
