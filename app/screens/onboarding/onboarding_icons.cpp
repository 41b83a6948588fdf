/*
 * Draws the icons as vector strokes in a 24-unit square and renders them to pixmaps.
 * onboardingIcon() calls onboardingPixmap() for each size, which scales the painter and lets
 * draw() work in grid units throughout. The colour is baked into the pixels, so a new colour needs
 * a new icon.
 */
#include "screens/onboarding/onboarding_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace mebrix::screens {

namespace {

void draw(QPainter& p, OnboardingIcon icon, const QColor& color)
{
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case OnboardingIcon::device: {
        // A small appliance: a rounded box, a status light and a speaker grille.
        p.drawRoundedRect(QRectF(3.5, 5.5, 17, 13), 3, 3);
        // The light is filled without an outline; pen and brush are then put back for the strokes
        // that follow.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(7.5, 12), 1.3, 1.3);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (qreal x : { 12.0, 14.5, 17.0 })
            p.drawLine(QPointF(x, 9.5), QPointF(x, 14.5));
        p.drawLine(QPointF(8, 21), QPointF(16, 21));
        break;
    }
    case OnboardingIcon::refresh: {
        QPainterPath arc;
        // Qt counts angles counterclockwise from three o'clock, so the arc runs from 60 to 350
        // degrees and leaves a gap of 70 for the arrowhead.
        arc.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
        arc.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 290);
        p.drawPath(arc);
        // The point on the circle at 60 degrees, about (15.75, 5.5). The sine is subtracted
        // because y grows downwards.
        const QPointF tip(12 + 7.5 * qCos(qDegreesToRadians(60.0)), 12 - 7.5 * qSin(qDegreesToRadians(60.0)));
        p.drawLine(tip, tip + QPointF(-4.2, -0.6));
        p.drawLine(tip, tip + QPointF(0.6, 4.0));
        break;
    }
    case OnboardingIcon::keyboard: {
        p.drawRoundedRect(QRectF(2.5, 6.5, 19, 12), 2.5, 2.5);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        // Five keys in two rows: the last column starts at 5.2 + 4 * 3.0 = 17.2 and ends at 18.8,
        // inside the frame's right edge at 21.5.
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 5; ++col)
                p.drawRoundedRect(QRectF(5.2 + col * 3.0, 9.0 + row * 2.8, 1.6, 1.6), 0.4, 0.4);
        p.drawRoundedRect(QRectF(8, 14.8, 8, 1.6), 0.6, 0.6);
        break;
    }
    case OnboardingIcon::back:
        p.drawLine(QPointF(19, 12), QPointF(5, 12));
        p.drawLine(QPointF(5, 12), QPointF(10.5, 6.5));
        p.drawLine(QPointF(5, 12), QPointF(10.5, 17.5));
        break;
    case OnboardingIcon::shield: {
        QPainterPath shield;
        shield.moveTo(12, 3);
        shield.lineTo(19.5, 6);
        shield.cubicTo(19.5, 13, 17, 18, 12, 21);
        shield.cubicTo(7, 18, 4.5, 13, 4.5, 6);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawLine(QPointF(8.8, 12.2), QPointF(11.2, 14.6));
        p.drawLine(QPointF(11.2, 14.6), QPointF(15.4, 9.6));
        break;
    }
    }
}

} // namespace

QPixmap onboardingPixmap(OnboardingIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    // Size 24 at ratio 2 gives 48 x 48 real pixels. The ratio is set before painting starts, so
    // the painter goes on counting in 24 logical units.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 32 the factor is 1.33, so the 1.8 stroke becomes 2.4 wide.
    p.scale(size / 24.0, size / 24.0);
    draw(p, icon, color);
    return pixmap;
}

QIcon onboardingIcon(OnboardingIcon icon, const QColor& color)
{
    QIcon result;
    // Each size is rendered for normal and for double density, so QIcon seldom has to rescale.
    for (int size : { 16, 20, 24, 32 }) {
        result.addPixmap(onboardingPixmap(icon, color, size, 1.0));
        result.addPixmap(onboardingPixmap(icon, color, size, 2.0));
    }
    return result;
}

} // namespace mebrix::screens
