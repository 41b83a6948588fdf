#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace mebrix::controls {
class AppTextField;
}

namespace mebrix::screens {

// Saturation and brightness area, hue bar, preview dot and hex field. Changes from the area or
// the bar rewrite the hex field ("#" and six upper-case digits) and report the colour; typing six
// hex digits (a leading "#" and blanks are fine) takes the colour without rewriting the field.
class MebrixColorPicker final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MebrixColorPicker)
public:
    explicit MebrixColorPicker(const QColor& initial, QWidget* parent = nullptr);

    QColor color() const { return QColor::fromHsvF(m_hue / 360.0, m_saturation, m_value); }
    double hue() const { return m_hue; }
    double saturation() const { return m_saturation; }
    double value() const { return m_value; }
    // Resets to a colour set from outside (no report, the field is rewritten).
    void setColor(const QColor& color);

    controls::AppTextField* hexField() const { return m_hex; }
    QWidget* area() const { return m_area; }
    QWidget* hueBar() const { return m_hueBar; }

    // What a tap at `point` in the area or on the bar does (also for tests).
    void pickInArea(QPointF point);
    void pickOnBar(qreal x);

Q_SIGNALS:
    // A colour chosen here, already as opaque RGB.
    void colorPicked(const QColor& color);

private:
    void hexTyped(const QString& text);
    void fromWidgets();
    void retranslate();

    double m_hue = 0;
    double m_saturation = 0;
    double m_value = 1;
    QWidget* m_area;
    QWidget* m_hueBar;
    QLabel* m_preview;
    QLabel* m_hexLabel = nullptr;
    controls::AppTextField* m_hex;
};

} // namespace mebrix::screens
