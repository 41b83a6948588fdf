#pragma once

#include "theme/mebrix_colors.h"

#include <QPointF>

namespace mebrix::theme {

// A drop shadow as the toolkit-independent description a widget turns into an effect.
struct Shadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;

    friend bool operator==(const Shadow&, const Shadow&) = default;
};

// What every screen reads from the active theme: the palette and whether it is the dark one.
struct MebrixTheme {
    MebrixColors colors = MebrixColors::light();
    bool dark = false;

    // The one elevation the app uses (raised cards, popups).
    Shadow elevation1() const;

    friend bool operator==(const MebrixTheme&, const MebrixTheme&) = default;
};

} // namespace mebrix::theme
