#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace mebrix::screens {

enum class ShellIcon {
    plus,
    dashboard,
    folder,
    forum,
    settings,
    clock,
    history,
    arrowDown,
    arrowUp,
    refresh,
    chevronRight,
    chevronDown,
    search,
    conversation,
    key,
    back,
    signOut,
};

// Line icons of the shell, drawn on a 24-unit grid in `color` (sharp on HiDPI screens).
QPixmap shellPixmap(ShellIcon icon, const QColor& color, int size, qreal devicePixelRatio);
QIcon shellIcon(ShellIcon icon, const QColor& color, int size = 20);

} // namespace mebrix::screens
