#pragma once

#include <QColor>
#include <QIcon>

namespace mebrix::screens {

enum class CardIcon {
    save,
    eye,
    eyeOff,
};

// Line icons of the settings cards, drawn on a 24-unit grid in `color`.
QIcon cardIcon(CardIcon icon, const QColor& color, int size = 18);

} // namespace mebrix::screens
