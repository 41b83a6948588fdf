#pragma once

#include "screens/onboarding/onboarding_icons.h"
#include "theme/mebrix_typography.h"

#include <QLabel>
#include <QPushButton>
#include <optional>

namespace mebrix::screens {

enum class ButtonVariant { primary, secondary, text };

// Small builders so that every onboarding step looks alike.
// A wrapping label in one of the app's text styles (plain text only: device names are data).
QLabel* styledLabel(theme::TextStyle style, QWidget* parent, bool muted = false);
// A button in the theme's look; its accessible name is its label.
QPushButton* styledButton(ButtonVariant variant, QWidget* parent, std::optional<OnboardingIcon> icon = std::nullopt);
// Re-colours a button's icon for the current theme (call on theme changes).
void refreshButtonIcon(QPushButton* button);

} // namespace mebrix::screens
