#pragma once

#include "theme/mebrix_theme.h"

#include <QPalette>

namespace mebrix::theme {

// The toolkit palette for a theme: what the Fusion style and plain widgets draw with.
QPalette toPalette(const MebrixTheme& theme);

} // namespace mebrix::theme
