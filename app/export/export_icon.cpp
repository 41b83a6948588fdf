/*
 * Supplies an icon that is painted as vectors instead of loaded from image files. exportIcon wraps
 * an engine that holds just the format; a request for a pixmap ends in paint, which draws the page
 * outline and then the marks for that format. Mode and state are passed along but do not change
 * the drawing.
 */
#include "export/export_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mebrix::exports {

namespace {

// Drawn at the size asked for, so it stays sharp on any screen.
class ExportIconEngine final : public QIconEngine {
public:
    explicit ExportIconEngine(ExportFormat format)
        : m_format(format)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        // The shape is laid out on a 24 by 24 grid, so a 48 by 48 target doubles the coordinates
        // and makes the 1.6 pen 3.2 wide.
        painter->scale(rect.width() / 24.0, rect.height() / 24.0);
        QPen pen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        QPainterPath page;
        page.moveTo(6, 3);
        page.lineTo(14.5, 3);
        page.lineTo(19, 7.5);
        page.lineTo(19, 21);
        page.lineTo(6, 21);
        page.closeSubpath();
        painter->drawPath(page);
        painter->drawLine(QPointF(14.5, 3), QPointF(14.5, 7.5));
        painter->drawLine(QPointF(14.5, 7.5), QPointF(19, 7.5));
        if (m_format == ExportFormat::pdf) {
            // Lines of text on the page.
            painter->drawLine(QPointF(9, 12), QPointF(16, 12));
            painter->drawLine(QPointF(9, 15), QPointF(16, 15));
            painter->drawLine(QPointF(9, 18), QPointF(13.5, 18));
        } else {
            // A hash mark, as Markdown starts its headings.
            painter->drawLine(QPointF(10.5, 11), QPointF(9.5, 18.5));
            painter->drawLine(QPointF(14.5, 11), QPointF(13.5, 18.5));
            painter->drawLine(QPointF(8.5, 13.5), QPointF(16.5, 13.5));
            painter->drawLine(QPointF(8, 16.5), QPointF(16, 16.5));
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size * scale);
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is touched again.
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(0, 0), pixmap.size()), mode, state);
        }
        // Set after painting: size 24 at scale 2 gives 48 real pixels, and with the ratio already
        // in place the painter would scale the 48 wide rect once more and cut the drawing off.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine* clone() const override { return new ExportIconEngine(m_format); }

private:
    ExportFormat m_format;
};

} // namespace

QIcon exportIcon(ExportFormat format)
{
    // QIcon takes ownership of the engine.
    return QIcon(new ExportIconEngine(format));
}

} // namespace mebrix::exports
