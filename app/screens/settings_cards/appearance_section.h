#pragma once

#include "screens/settings_cards/card_frame.h"

namespace mebrix::settings {
class SettingsService;
}

namespace mebrix::screens {

class ChoiceTileRow;

// Light, dark or the system's look: one tile per theme mode the settings offer (the account's
// catalogue may narrow them). A choice is stored at once and follows the account.
class AppearanceSection final : public SettingsCardFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppearanceSection)
public:
    explicit AppearanceSection(settings::SettingsService& settings, QWidget* parent = nullptr);

    ChoiceTileRow* tiles() const { return m_tiles; }

private:
    void rebuild();

    settings::SettingsService& m_settings;
    ChoiceTileRow* m_tiles;
};

} // namespace mebrix::screens
