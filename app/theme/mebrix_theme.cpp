/*
 * Derives the card shadow: black on dark themes, the text colour otherwise, at 6% opacity.
 */
#include "theme/mebrix_theme.h"

namespace mebrix::theme {

Shadow MebrixTheme::elevation1() const
{
    const QColor base = dark ? QColor(Qt::black) : colors.text;
    return { withOpacity(base, 0.06), QPointF(0, 2), 8 };
}

} // namespace mebrix::theme
