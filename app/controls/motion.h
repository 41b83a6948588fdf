#pragma once

#include <QEasingCurve>
#include <QVariant>

class QVariantAnimation;

namespace mebrix::controls {

// Restarts `animation` from `from` to `to`. Returns false, and leaves the animation stopped,
// when nothing should move (reduced motion, no distance, no duration): the caller then shows the
// end state itself.
bool startAnimation(QVariantAnimation& animation, const QVariant& from, const QVariant& to, int durationMs,
    QEasingCurve::Type curve = QEasingCurve::OutCubic);

} // namespace mebrix::controls
