/*
 * Keeps the one theme shared by the process and announces a change only when the new theme
 * differs.
 */
#include "theme/current_theme.h"

namespace mebrix::theme {

CurrentTheme& CurrentTheme::instance()
{
    static CurrentTheme current;
    return current;
}

void CurrentTheme::setTheme(const MebrixTheme& theme)
{
    if (theme == m_theme)
        return;
    // Stored before the signal, so a slot that reads theme() already gets the new one.
    m_theme = theme;
    Q_EMIT changed();
}

} // namespace mebrix::theme
