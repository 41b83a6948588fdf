/*
 * Ends the run in progress before checking whether to move at all, then sets both values, duration
 * and curve before the start, so a refused call also halts older motion.
 */
#include "controls/motion.h"

#include "theme/system_appearance.h"

#include <QVariantAnimation>

namespace mebrix::controls {

bool startAnimation(QVariantAnimation& animation, const QVariant& from, const QVariant& to, int durationMs,
    QEasingCurve::Type curve)
{
    animation.stop();
    if (theme::reducedMotion() || durationMs <= 0 || from == to)
        return false;
    animation.setStartValue(from);
    animation.setEndValue(to);
    animation.setDuration(durationMs);
    animation.setEasingCurve(curve);
    animation.start();
    return true;
}

} // namespace mebrix::controls
