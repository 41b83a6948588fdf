#include "screens/settings/make_settings_card.h"

namespace mebrix::screens {

using namespace Qt::StringLiterals;

QWidget* makeSettingsCard(SettingsSection section, const SettingsCardContext& context, QWidget* parent)
{
    Q_UNUSED(context);
    switch (section) {
    case SettingsSection::profile:
    case SettingsSection::password:
    case SettingsSection::appearance:
    case SettingsSection::language:
    case SettingsSection::recording:
    case SettingsSection::microphone:
        break;
    case SettingsSection::device:
    case SettingsSection::technical:
    case SettingsSection::admin:
        return nullptr;
    }
    // The section's card goes here (ProfileCard, PasswordCard, AppearanceSection,
    // LanguageSection, RecordingCard, MicrophoneCard).
    auto* holder = new QWidget(parent);
    holder->setObjectName(u"settingsCard-"_s + settingsSectionKey(section));
    return holder;
}

} // namespace mebrix::screens
