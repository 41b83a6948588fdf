#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace mebrix::screens {

enum class OnboardingIcon { device, refresh, keyboard, back, shield };

// Line icons of the onboarding, drawn on a 24-unit grid in `color` (sharp on HiDPI screens).
QIcon onboardingIcon(OnboardingIcon icon, const QColor& color);
QPixmap onboardingPixmap(OnboardingIcon icon, const QColor& color, int size, qreal devicePixelRatio);

} // namespace mebrix::screens
