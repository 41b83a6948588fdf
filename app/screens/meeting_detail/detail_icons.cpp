/*
 * Draws the meeting screen's icons as vector shapes from fixed coordinates. detailIcon() hands a
 * drawing callback to widgets::lineIcon(), and the callback picks the shapes for the requested
 * icon in draw(). The coordinates are grid units, not pixels, so the wanted size plays no part in
 * the shapes.
 */
#include "screens/meeting_detail/detail_icons.h"

#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace mebrix::screens {

namespace {

// Apart from the three dots, no case sets a pen: the lines use the one the painter arrives with.
// There is no default branch, so a new DetailIcon value draws nothing until it gets a case here.
void draw(QPainter& p, DetailIcon icon, const QColor& color)
{
    switch (icon) {
    case DetailIcon::moreVertical:
        // The dots are filled discs without an outline, 6.5 units apart around the middle at 12.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        for (const qreal y : { 5.5, 12.0, 18.5 })
            p.drawEllipse(QPointF(12, y), 1.9, 1.9);
        break;
    case DetailIcon::edit:
        p.drawPolygon(
            QPolygonF({ { 4.5, 19.5 }, { 5.2, 15.6 }, { 15.6, 5.2 }, { 18.8, 8.4 }, { 8.4, 18.8 } }));
        p.drawLine(QPointF(13.4, 7.4), QPointF(16.6, 10.6));
        break;
    case DetailIcon::folder:
        p.drawPath(widgets::folderOutline());
        break;
    case DetailIcon::share:
        p.drawEllipse(QPointF(17.5, 6), 2.5, 2.5);
        p.drawEllipse(QPointF(6.5, 12), 2.5, 2.5);
        p.drawEllipse(QPointF(17.5, 18), 2.5, 2.5);
        // The connecting lines begin and end about 2.5 units from the circle centres, which is
        // their radius, so they touch the rims without running into the circles.
        p.drawLine(QPointF(8.7, 10.8), QPointF(15.3, 7.2));
        p.drawLine(QPointF(8.7, 13.2), QPointF(15.3, 16.8));
        break;
    case DetailIcon::pdf:
        p.drawPolygon(QPolygonF({ { 6, 3.5 }, { 14, 3.5 }, { 18.5, 8 }, { 18.5, 20.5 }, { 6, 20.5 } }));
        p.drawLine(QPointF(14, 3.5), QPointF(14, 8));
        p.drawLine(QPointF(14, 8), QPointF(18.5, 8));
        p.drawLine(QPointF(9, 13), QPointF(15.5, 13));
        p.drawLine(QPointF(9, 16.5), QPointF(13.5, 16.5));
        break;
    case DetailIcon::unlink:
        // QPainter counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // 90 plus 180 degrees gives the left half of the link; the next arc, from -90, gives the
        // right half.
        p.drawArc(QRectF(3, 8, 9, 8), 90 * 16, 180 * 16);
        p.drawArc(QRectF(12, 8, 9, 8), -90 * 16, 180 * 16);
        p.drawLine(QPointF(7.5, 8), QPointF(9.5, 8));
        p.drawLine(QPointF(7.5, 16), QPointF(9.5, 16));
        p.drawLine(QPointF(14.5, 8), QPointF(16.5, 8));
        p.drawLine(QPointF(14.5, 16), QPointF(16.5, 16));
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case DetailIcon::deleteBin:
        p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 4));
        p.drawLine(QPointF(10, 4), QPointF(14, 4));
        p.drawLine(QPointF(14, 4), QPointF(14.5, 6.5));
        p.drawLine(QPointF(6.5, 6.5), QPointF(7.5, 20));
        p.drawLine(QPointF(7.5, 20), QPointF(16.5, 20));
        p.drawLine(QPointF(16.5, 20), QPointF(17.5, 6.5));
        p.drawLine(QPointF(10.5, 10), QPointF(10.5, 16.5));
        p.drawLine(QPointF(13.5, 10), QPointF(13.5, 16.5));
        break;
    case DetailIcon::sparkle: {
        QPainterPath star;
        star.moveTo(11, 3);
        // The control points lie close to the centre (11, 11), which pulls the sides inwards and
        // leaves four sharp tips, each 8 units out.
        star.quadTo(11.8, 10.2, 19, 11);
        star.quadTo(11.8, 11.8, 11, 19);
        star.quadTo(10.2, 11.8, 3, 11);
        star.quadTo(10.2, 10.2, 11, 3);
        p.drawPath(star);
        // A small plus sign around (18.5, 18.75), with both strokes 4.5 units long.
        p.drawLine(QPointF(18.5, 16.5), QPointF(18.5, 21));
        p.drawLine(QPointF(16.25, 18.75), QPointF(20.75, 18.75));
        break;
    }
    case DetailIcon::refresh:
        // Runs from 40 to 320 degrees and leaves an 80-degree gap on the right; the two lines
        // below form the arrow head near the arc's start.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 40 * 16, 280 * 16);
        p.drawLine(QPointF(18.3, 4.2), QPointF(18.3, 8.6));
        p.drawLine(QPointF(18.3, 8.6), QPointF(13.9, 8.6));
        break;
    case DetailIcon::speaker:
        p.drawPolygon(
            QPolygonF({ { 4, 9.5 }, { 7.5, 9.5 }, { 12, 5.5 }, { 12, 18.5 }, { 7.5, 14.5 }, { 4, 14.5 } }));
        // Both sound waves run from -50 to +50 degrees, so they are symmetrical about the
        // speaker's middle at y = 12.
        p.drawArc(QRectF(10, 8.5, 7, 7), -50 * 16, 100 * 16);
        p.drawArc(QRectF(9, 5, 12, 14), -50 * 16, 100 * 16);
        break;
    case DetailIcon::error:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        // Set only after the ring has been drawn, so that the colour fills the dot and not the
        // ring.
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 16.4), 0.6, 0.6);
        break;
    case DetailIcon::eyeOff: {
        QPainterPath eye;
        eye.moveTo(2.5, 12);
        // A quadratic curve gets only halfway to its control point: the lid peaks at y = 7.25, not
        // 2.5, which leaves room for the pupil of radius 3.
        eye.quadTo(12, 2.5, 21.5, 12);
        eye.quadTo(12, 21.5, 2.5, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case DetailIcon::personAdd:
        p.drawEllipse(QPointF(9.5, 8), 3.5, 3.5);
        // Only the upper half of the ellipse is drawn, so the shoulders end at y = 19.5.
        p.drawArc(QRectF(3, 14, 13, 11), 0, 180 * 16);
        p.drawLine(QPointF(19, 8), QPointF(19, 14));
        p.drawLine(QPointF(16, 11), QPointF(22, 11));
        break;
    case DetailIcon::close:
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    }
}

} // namespace

QIcon detailIcon(DetailIcon icon, const QColor& color, int size)
{
    // The callback holds references to this function's parameters and must therefore run before
    // the function returns.
    return widgets::lineIcon(color, size, { 1.0, 2.0 }, [&](QPainter& p) { draw(p, icon, color); });
}

} // namespace mebrix::screens
