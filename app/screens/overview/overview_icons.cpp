/*
 * Draws the overview's icons as strokes and hands them out as a single pixmap or as an icon with
 * several resolutions. Both public functions wrap the same drawing routine in a lambda and leave
 * colour, scaling and pixmap creation to the shared line icon helpers.
 */
#include "screens/overview/overview_icons.h"

#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace mebrix::screens {

namespace {

// Sets no pen, brush or scale and relies on those the helper gave the painter. Coordinates are
// icon units, not pixels, so a shape has to stay inside the 24 by 24 grid.
void drawOverviewIcon(QPainter& p, OverviewIcon icon)
{
    switch (icon) {
    case OverviewIcon::ask: {
        // Two overlapping speech bubbles.
        p.drawRoundedRect(QRectF(3, 4, 12, 8), 2.5, 2.5);
        p.drawLine(QPointF(6, 12), QPointF(5.5, 15));
        // The rear bubble is an open path that starts right of the front bubble (which ends at x
        // 15) and ends below it (y 12), so no line crosses the front one.
        QPainterPath back;
        back.moveTo(17.5, 8);
        back.lineTo(19, 8);
        back.quadTo(21, 8, 21, 10);
        back.lineTo(21, 14);
        back.quadTo(21, 16, 19, 16);
        back.lineTo(18.5, 19);
        back.lineTo(15.5, 16);
        back.lineTo(11, 16);
        back.quadTo(9, 16, 9, 14.5);
        p.drawPath(back);
        break;
    }
    case OverviewIcon::knowledge:
        // A hub: one node joined to three.
        p.drawEllipse(QPointF(12, 12), 2.6, 2.6);
        for (const QPointF node : { QPointF(5, 6), QPointF(19, 7), QPointF(12, 20) }) {
            p.drawEllipse(node, 2, 2);
            const QPointF d = node - QPointF(12, 12);
            const qreal len = std::hypot(d.x(), d.y());
            // The line is cut back by both radii so that it does not run into the circles. For the
            // node at (12, 20) the length is 8 and the line goes from y 14.6 to y 18. A node on
            // the hub itself would divide by zero.
            p.drawLine(QPointF(12, 12) + d * (2.6 / len), node - d * (2.0 / len));
        }
        break;
    case OverviewIcon::branding: {
        // A palette with three paint spots.
        QPainterPath palette;
        // The outline ends at its starting point (12, 3.5), which closes the shape without
        // closeSubpath.
        palette.moveTo(12, 3.5);
        palette.cubicTo(6.5, 3.5, 3.5, 7.5, 3.5, 12);
        palette.cubicTo(3.5, 17, 7.5, 20.5, 12, 20.5);
        palette.cubicTo(13.5, 20.5, 14, 19.5, 13.3, 18.3);
        palette.cubicTo(12.5, 16.8, 13.3, 15.5, 15, 15.5);
        palette.lineTo(17, 15.5);
        palette.cubicTo(19.2, 15.5, 20.5, 14, 20.5, 12);
        palette.cubicTo(20.5, 7.5, 16.8, 3.5, 12, 3.5);
        p.drawPath(palette);
        for (const QPointF spot : { QPointF(8, 11), QPointF(10.5, 7.3), QPointF(15, 8) })
            p.drawEllipse(spot, 1.1, 1.1);
        break;
    }
    case OverviewIcon::comments:
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 12), 2.5, 2.5);
        p.drawLine(QPointF(8, 16.5), QPointF(7, 20.5));
        p.drawLine(QPointF(7, 20.5), QPointF(12, 16.5));
        p.drawLine(QPointF(7.5, 9), QPointF(16.5, 9));
        p.drawLine(QPointF(7.5, 12.5), QPointF(13.5, 12.5));
        break;
    case OverviewIcon::companySignIn:
        // A badge: card with a photo and two lines.
        p.drawRoundedRect(QRectF(3.5, 6.5, 17, 13), 2, 2);
        p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 4));
        p.drawLine(QPointF(14.5, 6.5), QPointF(14.5, 4));
        p.drawLine(QPointF(9.5, 4), QPointF(14.5, 4));
        p.drawEllipse(QPointF(8.5, 12), 1.8, 1.8);
        p.drawLine(QPointF(6, 16.5), QPointF(11, 16.5));
        p.drawLine(QPointF(13.5, 11.5), QPointF(17.5, 11.5));
        p.drawLine(QPointF(13.5, 15), QPointF(16.5, 15));
        break;
    case OverviewIcon::calendar:
        p.drawRoundedRect(QRectF(3.5, 5.5, 17, 15), 2, 2);
        p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        p.drawLine(QPointF(8, 3.5), QPointF(8, 7));
        p.drawLine(QPointF(16, 3.5), QPointF(16, 7));
        p.drawRect(QRectF(13, 13.5, 3.5, 3.5));
        break;
    case OverviewIcon::previous:
        p.drawLine(QPointF(14.5, 6), QPointF(8.5, 12));
        p.drawLine(QPointF(8.5, 12), QPointF(14.5, 18));
        break;
    // Mirror image of the previous arrow about x = 12: 14.5 becomes 9.5 and 8.5 becomes 15.5.
    // Change both together.
    case OverviewIcon::next:
        p.drawLine(QPointF(9.5, 6), QPointF(15.5, 12));
        p.drawLine(QPointF(15.5, 12), QPointF(9.5, 18));
        break;
    }
}

} // namespace

QPixmap overviewPixmap(OverviewIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    return widgets::lineIconPixmap(
        color, size, devicePixelRatio, [icon](QPainter& p) { drawOverviewIcon(p, icon); });
}

QIcon overviewIcon(OverviewIcon icon, const QColor& color, int size)
{
    // The list holds the pixel ratios to render for, so a size of 20 is also drawn for 1.5 and 2.0
    // screens.
    return widgets::lineIcon(
        color, size, { 1.0, 1.5, 2.0 }, [icon](QPainter& p) { drawOverviewIcon(p, icon); });
}

} // namespace mebrix::screens
