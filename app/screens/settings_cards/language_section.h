#pragma once

#include "screens/settings_cards/card_frame.h"

class QLabel;

namespace mebrix::settings {
class SettingsService;
}

namespace mebrix::screens {

class ChoiceTileRow;

// The interface language: one tile per app language the settings offer, stored at once; the
// interface switches as soon as it is chosen.
class LanguageSection final : public SettingsCardFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LanguageSection)
public:
    explicit LanguageSection(settings::SettingsService& settings, QWidget* parent = nullptr);

    ChoiceTileRow* tiles() const { return m_tiles; }
    QLabel* note() const { return m_note; }

private:
    void rebuild();

    settings::SettingsService& m_settings;
    ChoiceTileRow* m_tiles;
    QLabel* m_note;
};

} // namespace mebrix::screens
