#pragma once

#include <QColor>
#include <QPixmap>

namespace mebrix::controls {

// One frame of the small busy spinner: a three-quarter ring turned by `angle` degrees.
QPixmap busySpinnerFrame(int size, qreal devicePixelRatio, const QColor& color, qreal angle);

// Degrees per millisecond of the spinner's turn (one turn in 900 ms).
inline constexpr qreal kSpinnerDegreesPerMs = 360.0 / 900.0;

} // namespace mebrix::controls
