/*
 * Paints a faint full ring and a stronger arc over it into a transparent pixmap.
 */
#include "controls/busy_spinner.h"

#include <QPainter>

namespace mebrix::controls {

QPixmap busySpinnerFrame(int size, qreal devicePixelRatio, const QColor& color, qreal angle)
{
    // Allocated in device pixels but painted in logical ones: size 16 at ratio 2 gives 32 pixels.
    QPixmap frame(QSize(size, size) * devicePixelRatio);
    frame.setDevicePixelRatio(devicePixelRatio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(1.5, size / 8.0);
    // The pen is centred on the outline, so without the inset its outer half would be clipped.
    const QRectF ring = QRectF(0, 0, size, size).adjusted(stroke, stroke, -stroke, -stroke);
    QColor track = color;
    track.setAlphaF(color.alphaF() * 0.25f);
    painter.setPen(QPen(track, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles counter-clockwise in 1/16 degrees; the ring turns clockwise.
    painter.drawArc(ring, int(-angle * 16), int(-270 * 16));
    return frame;
}

} // namespace mebrix::controls
