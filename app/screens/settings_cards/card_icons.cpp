/*
 * Builds the icons of the settings cards from plain strokes and passes the drawing as a callback
 * to widgets::lineIcon, which also gets the colour and size.
 */
#include "screens/settings_cards/card_icons.h"

#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace mebrix::screens {

namespace {

void drawEyeOutline(QPainter& p)
{
    QPainterPath eye;
    // Both curves share the corners; a control point at y 2.5 pulls the lid halfway, so its top is
    // at y 7.25.
    eye.moveTo(2.5, 12);
    eye.quadTo(12, 2.5, 21.5, 12);
    eye.quadTo(12, 21.5, 2.5, 12);
    p.drawPath(eye);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void drawCardIcon(QPainter& p, CardIcon icon)
{
    switch (icon) {
    case CardIcon::save:
        p.drawPolyline(QPolygonF({ { 5, 12.5 }, { 10, 17.5 }, { 19.5, 7 } }));
        break;
    case CardIcon::eye:
        drawEyeOutline(p);
        break;
    case CardIcon::eyeOff:
        drawEyeOutline(p);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
}

} // namespace

QIcon cardIcon(CardIcon icon, const QColor& color, int size)
{
    return widgets::lineIcon(color, size, { 1.0, 2.0 }, [icon](QPainter& p) { drawCardIcon(p, icon); });
}

} // namespace mebrix::screens
