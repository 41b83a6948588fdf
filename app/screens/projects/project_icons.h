#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace mebrix::screens {

enum class ProjectIcon { lock, info, mic, remove, more };

// Line icons of the projects screens, on the shared 24-unit grid.
QIcon projectIcon(ProjectIcon icon, const QColor& color, int size = 18);
QPixmap projectPixmap(ProjectIcon icon, const QColor& color, int size, qreal devicePixelRatio);

} // namespace mebrix::screens
