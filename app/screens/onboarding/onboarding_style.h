#pragma once

#include "controls/app_button.h"
#include "screens/onboarding/onboarding_icons.h"
#include "theme/mebrix_typography.h"

#include <QLabel>
#include <optional>

namespace mebrix::screens {

// Small builders so that every onboarding step looks alike.
// A wrapping label in one of the app's text styles (plain text only: device names are data).
QLabel* styledLabel(theme::TextStyle style, QWidget* parent, bool muted = false);
// An app button that reports through clicked(); enabled until setButtonEnabled says otherwise.
controls::AppButton* styledButton(
    controls::AppButtonVariant variant, QWidget* parent, std::optional<OnboardingIcon> icon = std::nullopt);
void setButtonEnabled(controls::AppButton* button, bool enabled);

} // namespace mebrix::screens
