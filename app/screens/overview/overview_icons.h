#pragma once

#include <QColor>
#include <QPixmap>

namespace mebrix::screens {

enum class OverviewIcon { ask, knowledge, branding, comments, companySignIn, calendar, previous, next };

// Line icons of the overview on the shared 24-unit grid, sharp on HiDPI screens.
QPixmap overviewPixmap(OverviewIcon icon, const QColor& color, int size, qreal devicePixelRatio);
QIcon overviewIcon(OverviewIcon icon, const QColor& color, int size = 20);

} // namespace mebrix::screens
