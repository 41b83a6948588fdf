/*
 * Lays out one button per item and paints a pill behind the one whose value matches the current
 * value. Every change of value, items or geometry passes through moveSelection(), which either
 * starts the slide or jumps; both end in applySelection(), which stores the drawn rectangle and
 * tells each button how much of it is covered. Button geometry is the source of the target, so the
 * layout must be up to date before the selection moves. Clicks are only reported here, while the
 * derived toggle also takes over the clicked value.
 */
#include "controls/segmented_toggle_bar.h"

#include "controls/motion.h"
#include "controls/segment_button.h"
#include "theme/current_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace mebrix::controls {

namespace {

constexpr int kInset = 3;

} // namespace

SegmentedToggleBar::SegmentedToggleBar(
    const QList<SegmentedToggleItem>& items, const QString& value, QWidget* parent)
    : QWidget(parent)
    , m_items(items)
    , m_value(value)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(kInset, kInset, kInset, kInset);
    m_row->setSpacing(2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m_slide, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& rect) { applySelection(rect.toRectF()); });
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    rebuild();
}

void SegmentedToggleBar::setItems(const QList<SegmentedToggleItem>& items)
{
    m_items = items;
    rebuild();
}

void SegmentedToggleBar::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    rebuild();
}

// Glides only while the bar is visible. A value without a matching item is accepted too: no button
// is checked and no pill is drawn.
void SegmentedToggleBar::setValue(const QString& value)
{
    if (value == m_value)
        return;
    m_value = value;
    moveSelection(isVisible());
}

QAbstractButton* SegmentedToggleBar::buttonFor(const QString& value) const
{
    for (SegmentButton* button : m_buttons) {
        if (button->value() == value)
            return button;
    }
    return nullptr;
}

// A null rectangle means that no item has the current value.
QRectF SegmentedToggleBar::selectionTarget() const
{
    QAbstractButton* selected = buttonFor(m_value);
    return selected ? QRectF(selected->geometry()) : QRectF();
}

void SegmentedToggleBar::rebuild()
{
    // The owner may change the items from its itemClicked handler, while the clicked button is still
    // inside its own click: old buttons leave the row now and are freed later, from the event loop.
    QString focusedValue;
    bool hadFocus = false;
    for (SegmentButton* old : std::as_const(m_buttons)) {
        if (old->hasFocus()) {
            hadFocus = true;
            focusedValue = old->value();
        }
    }
    // Hiding a focused button would hand the focus on to its neighbour: the bar holds it meanwhile.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    for (SegmentButton* old : std::as_const(m_buttons)) {
        // A replaced button may live on until the event loop deletes it, and must not report
        // clicks or focus steps to the bar in that time.
        disconnect(old, nullptr, this, nullptr);
        m_row->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_buttons.clear();
    for (const SegmentedToggleItem& item : std::as_const(m_items)) {
        auto* button = new SegmentButton(item, m_compact, this);
        m_row->addWidget(button);
        if (isVisible())
            button->show(); // the layout would only show it from the event loop
        m_buttons.append(button);
        connect(button, &QAbstractButton::clicked, this,
            [this, value = item.value] { Q_EMIT itemClicked(value); });
        connect(button, &SegmentButton::stepFocus, this, [this, button](int direction) {
            qsizetype index = m_buttons.indexOf(button);
            // Disabled segments are skipped, and the walk stops at either end without wrapping.
            // From the first of three segments with the second disabled, a step of +1 lands on the
            // third.
            for (index += direction; index >= 0 && index < m_buttons.size(); index += direction) {
                if (m_buttons[index]->isEnabled()) {
                    m_buttons[index]->setFocus(Qt::TabFocusReason);
                    return;
                }
            }
        });
    }
    // New children join the end of the window's tab order: put the segments back where the bar
    // stands. The bar takes no focus, so they follow the focusable widget before it.
    QWidget* previous = previousInFocusChain();
    // The focus chain is a ring, so the walk back needs its own stops: this bar, the window, or
    // the cap on steps. Widgets inside the bar are passed over, since the new segments are among
    // them.
    for (int guard = 0; previous && previous != this && previous != window() && guard < 10000; ++guard) {
        if (previous->focusPolicy() != Qt::NoFocus && !isAncestorOf(previous))
            break;
        previous = previous->previousInFocusChain();
    }
    if (previous == this || (previous == window() && previous->focusPolicy() == Qt::NoFocus))
        previous = nullptr;
    // Links each segment behind the one before it; without a widget to follow, the chain starts at
    // the first segment.
    for (SegmentButton* button : std::as_const(m_buttons)) {
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    // Forces the layout now, as the selection is placed from the buttons' geometry, which new
    // buttons do not have yet.
    m_row->activate();
    moveSelection(false);
    // Focus returns to the segment with the same value, else to the selected one if the old value
    // is gone or disabled, and to the bar itself if neither exists.
    if (hadFocus) {
        QAbstractButton* again = buttonFor(focusedValue);
        if (!again || !again->isEnabled())
            again = buttonFor(m_value);
        if (again)
            again->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
}

void SegmentedToggleBar::moveSelection(bool animate)
{
    for (SegmentButton* button : std::as_const(m_buttons))
        button->setChecked(button->value() == m_value);
    const QRectF target = selectionTarget();
    // A slide starts from the rectangle drawn now, so a new value in mid-glide turns the pill
    // around without a jump. With no old or no new rectangle there is nothing to glide between.
    if (!animate || m_selection.isNull() || target.isNull()
        || !startAnimation(m_slide, m_selection, target, selectionAnimationMs, QEasingCurve::OutCubic)) {
        // Needed when the condition was settled before startAnimation() ran: an older slide would
        // go on and overwrite the rectangle set next.
        m_slide.stop();
        applySelection(target);
    }
}

void SegmentedToggleBar::applySelection(const QRectF& rect)
{
    m_selection = rect;
    for (SegmentButton* button : std::as_const(m_buttons)) {
        // For a segment 40 wide at x 3 to 43 and a pill from 23 to 63, the overlap is 20 and the
        // share 0.5, so its text is halfway between the two colours.
        const QRectF overlap = rect.intersected(QRectF(button->geometry()));
        const qreal width = button->width() > 0 ? button->width() : 1;
        button->setSelectedShare(overlap.isEmpty() ? 0.0 : std::clamp(overlap.width() / width, 0.0, 1.0));
    }
    update();
}

void SegmentedToggleBar::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath track;
    track.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(track, colors.surfaceRaised);
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(track);
    if (!m_selection.isNull()) {
        QPainterPath pill;
        pill.addRoundedRect(m_selection, m_selection.height() / 2, m_selection.height() / 2);
        painter.fillPath(pill, colors.accent);
    }
}

void SegmentedToggleBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The segments must have their new places before the selection is measured against them.
    m_row->activate();
    moveSelection(false);
}

bool SegmentedToggleBar::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The segments got their geometry: put the selection under the selected one.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        moveSelection(false);
    return handled;
}

SegmentedToggle::SegmentedToggle(
    const QList<SegmentedToggleItem>& items, const QString& value, QWidget* parent)
    : SegmentedToggleBar(items, value, parent)
{
    connect(this, &SegmentedToggleBar::itemClicked, this, [this](const QString& chosen) {
        if (chosen == this->value())
            return;
        // Set before the signal, so that receivers already read the new value from value().
        // Clicking the selected item again reports no change.
        setValue(chosen);
        Q_EMIT valueChanged(chosen);
    });
}

} // namespace mebrix::controls
