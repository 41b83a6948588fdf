#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <initializer_list>

class QPainter;

namespace mebrix::widgets {

// Draws one line icon on a 24-unit grid; the painter already carries the line pen and no brush.
using LineIconDraw = std::function<void(QPainter&)>;

// The rounded 1.8-unit pen every line icon is stroked with.
QPen lineIconPen(const QColor& color);

// A transparent `size` x `size` pixmap at `devicePixelRatio` (1 if not positive) with `draw` painted on it.
QPixmap lineIconPixmap(const QColor& color, int size, qreal devicePixelRatio, const LineIconDraw& draw);

// The same drawing at each of `ratios`, so it stays sharp on HiDPI screens.
QIcon lineIcon(const QColor& color, int size, std::initializer_list<qreal> ratios, const LineIconDraw& draw);

// The folder outline the icon sets share.
QPainterPath folderOutline();

} // namespace mebrix::widgets
