#pragma once

#include "widgets/face_motion.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>
#include <optional>

namespace mebrix::widgets {

class FrameTicker;

// Where the face's parts are, in its own 1400 × 1000 drawing space.
struct FaceGeometry {
    QRectF leftEye;
    QRectF rightEye;
    qreal eyeRadius = 0;
    QPainterPath smile;

    static FaceGeometry of(const FaceMotion& motion);
};

// The product's face: two eyes and a smile that blink and (when lively) look around. Decorative.
// Drawn `size` wide and size / 1.4 high; still while the desktop asks for reduced motion.
class MebrixFace final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MebrixFace)
public:
    explicit MebrixFace(int size, bool lively, QWidget* parent = nullptr);

    int faceSize() const { return m_size; }
    bool isLively() const { return m_lively; }
    // Outline colour; none follows the theme's accent.
    void setColor(std::optional<QColor> color);

    const FaceMotion& motion() const { return m_motion; }
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onTick(double dt);

    int m_size;
    bool m_lively;
    std::optional<QColor> m_color;
    FaceMotion m_motion;
    FrameTicker* m_ticker;
};

} // namespace mebrix::widgets
