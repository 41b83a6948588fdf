/*
 * Pairs each palette with the dark flag that code such as elevation1() branches on.
 */
#include "theme/mebrix_app_theme.h"

namespace mebrix::theme {

MebrixTheme MebrixAppTheme::light()
{
    return { MebrixColors::light(), false };
}

MebrixTheme MebrixAppTheme::dark()
{
    return { MebrixColors::dark(), true };
}

} // namespace mebrix::theme
