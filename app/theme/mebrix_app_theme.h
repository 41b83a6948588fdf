#pragma once

#include "theme/mebrix_theme.h"

namespace mebrix::theme {

// The app's two themes, built from one recipe with two palettes.
class MebrixAppTheme {
public:
    static MebrixTheme light();
    static MebrixTheme dark();
    static MebrixTheme forBrightness(bool dark) { return dark ? MebrixAppTheme::dark() : light(); }
};

} // namespace mebrix::theme
