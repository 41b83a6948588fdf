#pragma once

#include "theme/mebrix_theme.h"

#include <QString>

namespace mebrix::theme {

// The one application style sheet (on top of the Fusion style and `toPalette`). Buttons pick their
// look with the dynamic property "variant" ("primary", "secondary", "text", "danger"); labels in
// the muted text colour carry "muted" = true.
QString styleSheet(const MebrixTheme& theme);

// A colour as a style sheet value ("#rrggbb" or "rgba(r, g, b, a)").
QString cssColor(const QColor& color);

} // namespace mebrix::theme
