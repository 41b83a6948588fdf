#pragma once

#include "screens/settings_cards/card_frame.h"

#include <functional>

class QLabel;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// The way from the settings to the administration area, for accounts that manage users.
class AdministrationEntry final : public SettingsCardFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdministrationEntry)
public:
    explicit AdministrationEntry(std::function<void()> goToAdministration, QWidget* parent = nullptr);
    controls::AppButton* button() const { return m_button; }

private:
    void retranslate();
    QLabel* m_text;
    controls::AppButton* m_button;
};

} // namespace mebrix::screens
