/*
 * Draws the shell's line icons as strokes on a square of 24 units, with y growing downwards. The
 * two public functions wrap the same drawing switch in a lambda and pass it to the line icon
 * helpers, one for a single pixmap and one for an icon with several scales. The drawing code sets
 * no pen, brush or colour itself, so it relies on a painter that arrives prepared for these units.
 * Nothing is kept between calls.
 */
#include "screens/shell/shell_icons.h"

#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace mebrix::screens {

namespace {

// The two barbs mirror each other in x and share dy, which suits heads that point up or down: a
// negative dy puts the barbs above the tip, a positive one below it. With the tip at (12, 19) and
// offsets 5 and -5 they end at (17, 14) and (7, 14).
void arrowHead(QPainter& p, QPointF tip, qreal dx, qreal dy)
{
    p.drawLine(tip, tip + QPointF(dx, dy));
    p.drawLine(tip, tip + QPointF(-dx, dy));
}

void draw(QPainter& p, ShellIcon icon)
{
    // There is no default branch, so an enumerator added without a case here draws nothing, and
    // compilers that check enum switches can report it.
    switch (icon) {
    case ShellIcon::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case ShellIcon::dashboard:
        p.drawRoundedRect(QRectF(4, 4, 7, 9), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 4, 7, 5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(4, 15, 7, 5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 11, 7, 9), 1.5, 1.5);
        break;
    case ShellIcon::folder:
        p.drawPath(widgets::folderOutline());
        break;
    case ShellIcon::forum:
    // Both icons share the front bubble and its tail; the inner test then adds either a second
    // bubble behind it or two lines of text.
    case ShellIcon::conversation: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3.5, 4.5, 13, 9), 2.5, 2.5);
        p.drawPath(bubble);
        p.drawLine(QPointF(6.5, 13.5), QPointF(6, 16.5));
        p.drawLine(QPointF(6, 16.5), QPointF(9.5, 13.5));
        if (icon == ShellIcon::forum) {
            QPainterPath second;
            // This outline stays open on purpose of the overlap: it begins at (18.5, 8), to the
            // right of the front bubble's edge at x = 16.5, and ends at (10, 15.5), under its
            // lower edge at y = 13.5, so the strokes of the two bubbles do not cross.
            second.moveTo(18.5, 8);
            second.lineTo(19, 8);
            second.quadTo(20.5, 8, 20.5, 9.5);
            second.lineTo(20.5, 15.5);
            second.quadTo(20.5, 17, 19, 17);
            second.lineTo(18, 17);
            second.lineTo(18, 19.5);
            second.lineTo(15, 17);
            second.lineTo(11.5, 17);
            second.quadTo(10, 17, 10, 15.5);
            p.drawPath(second);
        } else {
            p.drawLine(QPointF(7, 8), QPointF(13, 8));
            p.drawLine(QPointF(7, 10.5), QPointF(11, 10.5));
        }
        break;
    }
    case ShellIcon::settings: {
        const QPointF centre(12, 12);
        p.drawEllipse(centre, 3, 3);
        for (int i = 0; i < 8; ++i) {
            // The eight teeth stand 45 degrees apart and reach from radius 6, where the outer ring
            // lies, to 8.5. For i = 2 the line runs from (12, 18) to (12, 20.5).
            const qreal a = qDegreesToRadians(i * 45.0);
            p.drawLine(
                centre + QPointF(6 * qCos(a), 6 * qSin(a)), centre + QPointF(8.5 * qCos(a), 8.5 * qSin(a)));
        }
        p.drawEllipse(centre, 6, 6);
        break;
    }
    case ShellIcon::clock:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(12, 7), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
        break;
    case ShellIcon::history: {
        QPainterPath arc;
        // Without arcMoveTo the path would start at the origin and arcTo would add a line from
        // there. Path angles count anticlockwise from three o'clock, so the negative sweep runs
        // clockwise, and 310 degrees leave a gap of 50.
        arc.arcMoveTo(QRectF(3.5, 3.5, 17, 17), 200);
        arc.arcTo(QRectF(3.5, 3.5, 17, 17), 200, -310);
        p.drawPath(arc);
        // Computes the arc's starting point again, about (4.0, 14.9). The sine is subtracted
        // because path angles turn anticlockwise while y grows downwards; it must follow any
        // change to the arc's rectangle or start angle.
        const QPointF start(
            12 + 8.5 * qCos(qDegreesToRadians(200.0)), 12 - 8.5 * qSin(qDegreesToRadians(200.0)));
        p.drawLine(start, start + QPointF(0, -3.5));
        p.drawLine(start, start + QPointF(3.5, 0.5));
        p.drawLine(QPointF(12, 8), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15, 13.5));
        break;
    }
    case ShellIcon::arrowDown:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        arrowHead(p, QPointF(12, 19), 5, -5);
        break;
    case ShellIcon::arrowUp:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        arrowHead(p, QPointF(12, 5), 5, 5);
        break;
    case ShellIcon::refresh: {
        QPainterPath arc;
        arc.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
        // The positive sweep runs anticlockwise from 60 to 350 degrees and leaves a gap of 70. The
        // barbs below meet at the starting end, about (15.75, 5.5).
        arc.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 290);
        p.drawPath(arc);
        const QPointF tip(12 + 7.5 * qCos(qDegreesToRadians(60.0)), 12 - 7.5 * qSin(qDegreesToRadians(60.0)));
        p.drawLine(tip, tip + QPointF(-4.2, -0.6));
        p.drawLine(tip, tip + QPointF(0.6, 4.0));
        break;
    }
    case ShellIcon::chevronRight:
        p.drawLine(QPointF(9.5, 6), QPointF(15.5, 12));
        p.drawLine(QPointF(15.5, 12), QPointF(9.5, 18));
        break;
    case ShellIcon::chevronDown:
        p.drawLine(QPointF(6, 9.5), QPointF(12, 15.5));
        p.drawLine(QPointF(12, 15.5), QPointF(18, 9.5));
        break;
    case ShellIcon::search:
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        // The handle begins about 6.4 units from the lens centre, just outside the radius of 6, so
        // it does not reach into the lens.
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case ShellIcon::key:
        p.drawEllipse(QPointF(8, 12), 4, 4);
        p.drawLine(QPointF(12, 12), QPointF(20.5, 12));
        p.drawLine(QPointF(17.5, 12), QPointF(17.5, 15.5));
        p.drawLine(QPointF(20.5, 12), QPointF(20.5, 15));
        break;
    case ShellIcon::back:
        p.drawLine(QPointF(19, 12), QPointF(5, 12));
        p.drawLine(QPointF(5, 12), QPointF(10.5, 6.5));
        p.drawLine(QPointF(5, 12), QPointF(10.5, 17.5));
        break;
    case ShellIcon::signOut:
        p.drawLine(QPointF(10, 4.5), QPointF(5, 4.5));
        p.drawLine(QPointF(5, 4.5), QPointF(5, 19.5));
        p.drawLine(QPointF(5, 19.5), QPointF(10, 19.5));
        p.drawLine(QPointF(10, 12), QPointF(20, 12));
        arrowHead(p, QPointF(20, 12), -4, 4);
        p.drawLine(QPointF(20, 12), QPointF(16, 8));
        break;
    }
}

} // namespace

// The result is fixed to the given pixel ratio; a widget that moves to a screen with another ratio
// has to ask again.
QPixmap shellPixmap(ShellIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    return widgets::lineIconPixmap(color, size, devicePixelRatio, [icon](QPainter& p) { draw(p, icon); });
}

QIcon shellIcon(ShellIcon icon, const QColor& color, int size)
{
    // The icon is captured by value, so the drawing function stays valid even if it is called
    // after this function has returned.
    return widgets::lineIcon(color, size, { 1.0, 1.5, 2.0 }, [icon](QPainter& p) { draw(p, icon); });
}

} // namespace mebrix::screens
