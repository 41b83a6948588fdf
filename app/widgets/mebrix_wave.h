#pragma once

#include <QColor>
#include <QPolygonF>
#include <QWidget>
#include <optional>

namespace mebrix::widgets {

class FrameTicker;

// The thin animated wave that signals work in progress. Decorative; 14 high across the available
// width; still (phase 0) while the desktop asks for reduced motion.
class MebrixWave final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MebrixWave)
public:
    explicit MebrixWave(QWidget* parent = nullptr);

    // Line colour; none follows the theme's accent.
    void setColor(std::optional<QColor> color);
    bool isAnimating() const;
    // The time phase in radians (elapsed ms × 0.00075; 0 while motion is reduced).
    double phase() const;

    // The seven component curves share one phase and differ only in amplitude; this is their mean.
    static QPolygonF meanCurve(qreal width, qreal height, double phase);
    static QPolygonF componentCurve(int index, qreal width, qreal height, double phase);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<QColor> m_color;
    FrameTicker* m_ticker;
};

} // namespace mebrix::widgets
