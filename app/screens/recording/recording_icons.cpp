#include "screens/recording/recording_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mebrix::screens {

namespace {

void drawMicrophone(QPainter& p)
{
    p.drawRoundedRect(QRectF(9, 3.5, 6, 11), 3, 3);
    QPainterPath arc;
    arc.moveTo(5.5, 11);
    arc.cubicTo(5.5, 19, 18.5, 19, 18.5, 11);
    p.drawPath(arc);
    p.drawLine(QPointF(12, 17.5), QPointF(12, 20.5));
}

void draw(QPainter& p, RecordingIcon icon, const QColor& color)
{
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case RecordingIcon::microphone:
        drawMicrophone(p);
        break;
    case RecordingIcon::microphoneOff:
        drawMicrophone(p);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case RecordingIcon::stop:
        p.setBrush(color);
        p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 2, 2);
        break;
    case RecordingIcon::upload: {
        p.drawLine(QPointF(12, 15), QPointF(12, 4));
        p.drawLine(QPointF(7.5, 8.5), QPointF(12, 4));
        p.drawLine(QPointF(16.5, 8.5), QPointF(12, 4));
        QPainterPath tray;
        tray.moveTo(4.5, 14.5);
        tray.lineTo(4.5, 19.5);
        tray.lineTo(19.5, 19.5);
        tray.lineTo(19.5, 14.5);
        p.drawPath(tray);
        break;
    }
    case RecordingIcon::folder: {
        QPainterPath path;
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
        p.drawPath(path);
        break;
    }
    case RecordingIcon::pause:
        p.setBrush(color);
        p.drawRoundedRect(QRectF(7, 5.5, 3.2, 13), 1, 1);
        p.drawRoundedRect(QRectF(13.8, 5.5, 3.2, 13), 1, 1);
        break;
    case RecordingIcon::play: {
        p.setBrush(color);
        QPainterPath path;
        path.moveTo(8, 5.5);
        path.lineTo(18.5, 12);
        path.lineTo(8, 18.5);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case RecordingIcon::swap:
        p.drawLine(QPointF(4.5, 8.5), QPointF(18.5, 8.5));
        p.drawLine(QPointF(15, 5), QPointF(18.5, 8.5));
        p.drawLine(QPointF(15, 12), QPointF(18.5, 8.5));
        p.drawLine(QPointF(19.5, 15.5), QPointF(5.5, 15.5));
        p.drawLine(QPointF(9, 12), QPointF(5.5, 15.5));
        p.drawLine(QPointF(9, 19), QPointF(5.5, 15.5));
        break;
    case RecordingIcon::close:
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    }
}

} // namespace

QIcon recordingIcon(RecordingIcon icon, const QColor& color, int size)
{
    QIcon result;
    for (const qreal ratio : { 1.0, 2.0 }) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 24.0, size / 24.0);
        draw(painter, icon, color);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace mebrix::screens
