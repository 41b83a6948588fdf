#pragma once

namespace mebrix::controls {

// Gives the self-painted controls their roles for assistive technology (the sheet card is a
// dialog, the badge and the typewriter text are static text). Safe to call often.
void installControlsAccessibility();

} // namespace mebrix::controls
