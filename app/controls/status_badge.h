#pragma once

#include <QWidget>

namespace mebrix::controls {

enum class StatusTone { neutral, success, warning };

// A small capsule with a dot and a label, both in the colour of its tone.
class StatusBadge final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusBadge)
public:
    explicit StatusBadge(
        const QString& label, StatusTone tone = StatusTone::neutral, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    StatusTone tone() const { return m_tone; }
    void setTone(StatusTone tone);
    // The colour of a tone in the current theme.
    static QColor toneColor(StatusTone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int dotDiameter = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    StatusTone m_tone;
};

} // namespace mebrix::controls
