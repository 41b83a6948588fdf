#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace mebrix::screens {

// The breathing dot beside the recording state (still with reduced motion).
class PulseDot final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PulseDot)
public:
    explicit PulseDot(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return { 12, 12 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    qreal m_opacity = 1.0;
    QVariantAnimation m_pulse;
};

// The small turning ring of a view that waits for its first content.
class SmallLoader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmallLoader)
public:
    explicit SmallLoader(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 20, 20 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal m_angle = 0;
    QVariantAnimation m_turn;
};

} // namespace mebrix::screens
