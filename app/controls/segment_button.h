#pragma once

#include "controls/segmented_toggle_item.h"

#include <QAbstractButton>

namespace mebrix::controls {

// One segment of a SegmentedToggleBar; the bar paints the moving selection behind it.
class SegmentButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SegmentButton)
public:
    SegmentButton(const SegmentedToggleItem& item, bool compact, QWidget* parent = nullptr);

    QString value() const { return m_value; }
    // 0..1: how much of the selection pill lies under this segment (drives the text colour).
    void setSelectedShare(qreal share);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // Arrow keys: move the focus to the neighbour (-1 left, +1 right).
    void stepFocus(int direction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override { }

private:
    QString m_value;
    QIcon m_icon;
    bool m_compact;
    qreal m_selectedShare = 0;
};

} // namespace mebrix::controls
