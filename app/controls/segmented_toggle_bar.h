#pragma once

#include "controls/segmented_toggle_item.h"

#include <QList>
#include <QVariantAnimation>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace mebrix::controls {

class SegmentButton;

// A row of choices with one selected (the item whose value equals the current value). Clicking an
// enabled item reports its value; the owner decides and sets the value, and the selection glides
// there over 120 ms. Compact bars show icons only and carry the labels as tooltips and names.
class SegmentedToggleBar : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SegmentedToggleBar)
public:
    explicit SegmentedToggleBar(
        const QList<SegmentedToggleItem>& items = {}, const QString& value = {}, QWidget* parent = nullptr);

    void setItems(const QList<SegmentedToggleItem>& items);
    QList<SegmentedToggleItem> items() const { return m_items; }
    QString value() const { return m_value; }
    void setValue(const QString& value);
    void setCompact(bool compact);

    QAbstractButton* buttonFor(const QString& value) const;
    // Where the selection is drawn now, and where it is heading.
    QRectF selectionRect() const { return m_selection; }
    QRectF selectionTarget() const;

    static constexpr int selectionAnimationMs = 120;

Q_SIGNALS:
    void itemClicked(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    void moveSelection(bool animate);
    void applySelection(const QRectF& rect);

    QList<SegmentedToggleItem> m_items;
    QList<SegmentButton*> m_buttons;
    QString m_value;
    bool m_compact = false;
    QHBoxLayout* m_row;
    QRectF m_selection;
    QVariantAnimation m_slide;
};

// A segmented toggle that keeps its own selection: a click on an enabled item selects it and
// reports the new value.
class SegmentedToggle final : public SegmentedToggleBar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SegmentedToggle)
public:
    explicit SegmentedToggle(
        const QList<SegmentedToggleItem>& items = {}, const QString& value = {}, QWidget* parent = nullptr);

Q_SIGNALS:
    void valueChanged(const QString& value);
};

} // namespace mebrix::controls
