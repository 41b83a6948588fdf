/*
 * Renders line icons, given as drawing functions on a 24-unit grid, into pixmaps and icons of any
 * size and pixel ratio.
 */
#include "widgets/line_icon.h"

#include <QPainter>
#include <QPen>

namespace mebrix::widgets {

QPen lineIconPen(const QColor& color)
{
    return QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPixmap lineIconPixmap(const QColor& color, int size, qreal devicePixelRatio, const LineIconDraw& draw)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Allocated in device pixels: size 16 at ratio 1.5 gives 24 x 24. With the ratio set before
    // painting, the painter still works in logical pixels.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scales the pen too: at size 16 the 1.8-unit line becomes 1.2 logical pixels wide.
    painter.scale(size / 24.0, size / 24.0);
    painter.setPen(lineIconPen(color));
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    // Ends painting before the pixmap is handed out, as it must not be copied while a painter is
    // active on it.
    painter.end();
    return pixmap;
}

QIcon lineIcon(const QColor& color, int size, std::initializer_list<qreal> ratios, const LineIconDraw& draw)
{
    QIcon result;
    for (const qreal ratio : ratios)
        result.addPixmap(lineIconPixmap(color, size, ratio, draw));
    return result;
}

QPainterPath folderOutline()
{
    QPainterPath path;
    // The path runs down the left side, along the bottom, up the right side and back over the tab
    // to this point. Each rounded corner is a curve whose control point is the square corner.
    path.moveTo(3.5, 7);
    path.lineTo(3.5, 18);
    path.quadTo(3.5, 19.5, 5, 19.5);
    path.lineTo(19, 19.5);
    path.quadTo(20.5, 19.5, 20.5, 18);
    path.lineTo(20.5, 9.5);
    path.quadTo(20.5, 8, 19, 8);
    path.lineTo(11.5, 8);
    path.lineTo(9.5, 5.5);
    path.lineTo(5, 5.5);
    path.quadTo(3.5, 5.5, 3.5, 7);
    return path;
}

} // namespace mebrix::widgets
