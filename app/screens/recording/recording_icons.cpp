/*
 * Draws the recording icons as vector strokes and shapes. recordingIcon() hands a drawing callback
 * to the shared line icon helper, and draw() picks the shapes for the requested icon. Outline
 * icons use the painter as it arrives; stop, pause and play also set a brush to be filled.
 */
#include "screens/recording/recording_icons.h"

#include "widgets/line_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace mebrix::screens {

namespace {

void drawMicrophone(QPainter& p)
{
    p.drawRoundedRect(QRectF(9, 3.5, 6, 11), 3, 3);
    QPainterPath arc;
    arc.moveTo(5.5, 11);
    // The curve is lowest halfway, at x 12 and y 17 (a quarter of 11 plus three quarters of 19),
    // just above the stem that starts at 17.5.
    arc.cubicTo(5.5, 19, 18.5, 19, 18.5, 11);
    p.drawPath(arc);
    p.drawLine(QPointF(12, 17.5), QPointF(12, 20.5));
}

void draw(QPainter& p, RecordingIcon icon, const QColor& color)
{
    // There is no default branch, so a new enumerator without a case here draws nothing.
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
    case RecordingIcon::folder:
        p.drawPath(widgets::folderOutline());
        break;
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
        // The lower arrow is the upper one turned by 180 degrees around (12, 12); move points in
        // pairs to keep that symmetry.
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
    // The callback refers to this function's parameters, so it can run only while this call lasts.
    return widgets::lineIcon(color, size, { 1.0, 2.0 }, [&](QPainter& p) { draw(p, icon, color); });
}

} // namespace mebrix::screens
