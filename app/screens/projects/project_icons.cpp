/*
 * Draws the line icons of the projects screens, as a QIcon or as a QPixmap. Both functions hand
 * the same drawing routine to the shared line icon helpers, so a symbol has one shape in either
 * form.
 */
#include "screens/projects/project_icons.h"

#include "widgets/line_icon.h"

#include <QPainter>

namespace mebrix::screens {

namespace {

// Outlines use the pen the painter arrives with; filled dots switch to a brush in the given colour
// and leave the painter that way.
void drawProjectIcon(QPainter& p, ProjectIcon icon, const QColor& color)
{
    switch (icon) {
    case ProjectIcon::lock:
        p.drawRoundedRect(QRectF(5.5, 10.5, 13, 9.5), 2, 2);
        // Angles count in sixteenths of a degree: this upper half ends at y = 9, where the two
        // lines continue to the body at 10.5.
        p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 9), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 9), QPointF(16, 10.5));
        break;
    case ProjectIcon::info:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        // The dot comes last because it drops the pen that the ring and stem need.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 7.8), 1.2, 1.2);
        break;
    case ProjectIcon::mic:
        p.drawRoundedRect(QRectF(9, 3.5, 6, 11), 3, 3);
        p.drawArc(QRectF(5.5, 7, 13, 11), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 18), QPointF(12, 21));
        break;
    case ProjectIcon::remove:
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case ProjectIcon::more:
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        for (const qreal y : { 5.5, 12.0, 18.5 })
            p.drawEllipse(QPointF(12, y), 1.9, 1.9);
        break;
    }
}

} // namespace

QIcon projectIcon(ProjectIcon icon, const QColor& color, int size)
{
    return widgets::lineIcon(color, size, { 1.0, 2.0 }, [&](QPainter& p) { drawProjectIcon(p, icon, color); });
}

QPixmap projectPixmap(ProjectIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    return widgets::lineIconPixmap(
        color, size, devicePixelRatio, [&](QPainter& p) { drawProjectIcon(p, icon, color); });
}

} // namespace mebrix::screens
