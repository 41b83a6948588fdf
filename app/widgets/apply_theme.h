#pragma once

#include "theme/mebrix_theme.h"

namespace mebrix::widgets {

// Makes `theme` the application's look: Fusion style, palette, style sheet, the app font (body
// medium), and the current tokens for self-painting widgets. Cheap when nothing changed.
void applyApplicationTheme(const theme::MebrixTheme& theme);

// Adds the bundled fonts to the application's font database (once; later calls do nothing).
// Returns whether Montserrat is available afterwards.
bool registerBundledFonts();

} // namespace mebrix::widgets
