/*
 * Draws the settings icons as plain strokes and hands the drawing to widgets::lineIcon(), which
 * gets the colour and size. The two public functions differ only in which drawing routine they
 * wrap, one switching over sections and one over the extra icons. The shapes share one coordinate
 * system, centred on (12, 12), and use the painter's pen as they find it.
 */
#include "screens/settings/settings_icons.h"

#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace mebrix::screens {

namespace {

void drawSection(QPainter& p, SettingsSection section)
{
    switch (section) {
    case SettingsSection::profile:
        p.drawEllipse(QPointF(12, 8.5), 3.5, 3.5);
        // QPainter::drawArc() counts in sixteenths of a degree, from three o'clock and
        // counter-clockwise. 0 with 180 * 16 is therefore the upper half of the ellipse, here the
        // shoulders from (19, 20) over (12, 14) to (5, 20).
        p.drawArc(QRectF(5, 14, 14, 12), 0, 180 * 16);
        break;
    case SettingsSection::password:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 9.5), 2, 2);
        // The arc ends at half the height of its box, y = 4 + 10 / 2 = 9, so the two short lines
        // carry the shackle down to the body at 10.5.
        p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 9), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 9), QPointF(16, 10.5));
        p.drawPoint(QPointF(12, 15.25));
        break;
    case SettingsSection::appearance: {
        p.drawEllipse(QPointF(12, 12), 8, 8);
        QPainterPath half;
        half.moveTo(12, 4);
        // QPainterPath takes whole degrees, unlike drawArc(). From the top, 180 degrees
        // counter-clockwise pass the left side to (12, 20), and closing the path makes the filled
        // left half.
        half.arcTo(QRectF(4, 4, 16, 16), 90, 180);
        half.closeSubpath();
        // Only this shape is filled; restore() puts the previous brush back for whatever is drawn
        // next.
        p.save();
        p.setBrush(p.pen().color());
        p.drawPath(half);
        p.restore();
        break;
    }
    case SettingsSection::language:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawEllipse(QRectF(8.5, 4, 7, 16));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        break;
    case SettingsSection::recording:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.save();
        p.setBrush(p.pen().color());
        p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
        p.restore();
        break;
    case SettingsSection::device:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 11), 2, 2);
        p.drawLine(QPointF(9, 19.5), QPointF(15, 19.5));
        p.drawLine(QPointF(12, 16), QPointF(12, 19.5));
        break;
    case SettingsSection::microphone:
        p.drawRoundedRect(QRectF(9, 3.5, 6, 11), 3, 3);
        // Starting at 180 degrees, the half turn runs through the bottom of the ellipse and ends
        // its lowest point at y = 18, where the stand begins.
        p.drawArc(QRectF(5.5, 6, 13, 12), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 18), QPointF(12, 20.5));
        break;
    case SettingsSection::technical:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.drawPoint(QPointF(12, 7.75));
        break;
    case SettingsSection::admin:
        p.drawEllipse(QPointF(8, 12), 4, 4);
        p.drawLine(QPointF(12, 12), QPointF(20.5, 12));
        p.drawLine(QPointF(17.5, 12), QPointF(17.5, 15.5));
        p.drawLine(QPointF(20.5, 12), QPointF(20.5, 15));
        break;
    }
}

void drawIcon(QPainter& p, SettingsIcon icon)
{
    switch (icon) {
    case SettingsIcon::shield: {
        QPainterPath shield;
        shield.moveTo(12, 3.5);
        shield.lineTo(19, 6.5);
        shield.lineTo(19, 11.5);
        // The two curves meet in the tip at (12, 20.5) and mirror each other about x = 12, so
        // matching x values add up to 24 (19 and 5, 16 and 8). Change them in pairs.
        shield.cubicTo(19, 16, 16, 19, 12, 20.5);
        shield.cubicTo(8, 19, 5, 16, 5, 11.5);
        shield.lineTo(5, 6.5);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawLine(QPointF(9, 12), QPointF(11.3, 14.3));
        p.drawLine(QPointF(11.3, 14.3), QPointF(15.5, 9.8));
        break;
    }
    case SettingsIcon::unlink:
        // A left half ellipse from 90 degrees and a right half from -90, each lengthened by two
        // short lines. The lines stop at 9.5 and 14.5, which leaves the gap that the slanted
        // stroke crosses.
        p.drawArc(QRectF(3, 8, 9, 8), 90 * 16, 180 * 16);
        p.drawLine(QPointF(7.5, 8), QPointF(9.5, 8));
        p.drawLine(QPointF(7.5, 16), QPointF(9.5, 16));
        p.drawArc(QRectF(12, 8, 9, 8), -90 * 16, 180 * 16);
        p.drawLine(QPointF(14.5, 8), QPointF(16.5, 8));
        p.drawLine(QPointF(14.5, 16), QPointF(16.5, 16));
        p.drawLine(QPointF(11, 4), QPointF(13, 20));
        break;
    case SettingsIcon::chevronDown:
        p.drawLine(QPointF(6.5, 9.5), QPointF(12, 15));
        p.drawLine(QPointF(12, 15), QPointF(17.5, 9.5));
        break;
    case SettingsIcon::chevronRight:
        p.drawLine(QPointF(9.5, 6.5), QPointF(15, 12));
        p.drawLine(QPointF(15, 12), QPointF(9.5, 17.5));
        break;
    case SettingsIcon::pulse:
        p.drawLine(QPointF(3.5, 12.5), QPointF(8, 12.5));
        p.drawLine(QPointF(8, 12.5), QPointF(10.5, 6));
        p.drawLine(QPointF(10.5, 6), QPointF(14, 18.5));
        p.drawLine(QPointF(14, 18.5), QPointF(16.5, 12.5));
        p.drawLine(QPointF(16.5, 12.5), QPointF(20.5, 12.5));
        break;
    }
}

} // namespace

QIcon settingsSectionIcon(SettingsSection section, const QColor& color, int size)
{
    // The section is captured by value, so the drawing callback does not depend on this call's
    // arguments.
    return widgets::lineIcon(color, size, { 1.0, 1.5, 2.0 }, [section](QPainter& p) { drawSection(p, section); });
}

QIcon settingsIcon(SettingsIcon icon, const QColor& color, int size)
{
    return widgets::lineIcon(color, size, { 1.0, 1.5, 2.0 }, [icon](QPainter& p) { drawIcon(p, icon); });
}

} // namespace mebrix::screens
