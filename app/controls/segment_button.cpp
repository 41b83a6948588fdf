/*
 * Draws a segment's label and icon over a selection that its parent paints, and turns keys into
 * clicks or focus steps. The share of the selection beneath it, set from outside, blends the
 * content colour and decides on the hover wash and focus ring. A click does not change the checked
 * state here, as nextCheckState() is empty; the owner sets it.
 */
#include "controls/segment_button.h"

#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace mebrix::controls {

namespace {

constexpr int kIcon = 16;
constexpr int kPadX = 12;
constexpr int kGap = 6;
constexpr int kHeight = 32;

} // namespace

// Compact mode needs an icon: an item without one keeps its label, as it would otherwise show
// nothing.
SegmentButton::SegmentButton(const SegmentedToggleItem& item, bool compact, QWidget* parent)
    : QAbstractButton(parent)
    , m_value(item.value)
    , m_icon(item.icon)
    , m_compact(compact && !item.icon.isNull())
{
    setText(item.label);
    setCheckable(true);
    setEnabled(item.enabled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    QFont font = theme::MebrixTypography::font(theme::TextStyle::BodySmall);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setToolTip(!item.tooltip.isEmpty() ? item.tooltip : (m_compact ? item.label : QString()));
    if (item.enabled)
        setCursor(Qt::PointingHandCursor);
}

void SegmentButton::setSelectedShare(qreal share)
{
    // qFuzzyCompare() compares relatively and is of no use near 0, so both sides are shifted by 1.
    if (qFuzzyCompare(share + 1, m_selectedShare + 1))
        return;
    m_selectedShare = share;
    update();
}

// An icon with a 50-pixel label takes 24 + 16 + 50 + 6 = 96 pixels; a compact segment is always 36
// by 32.
QSize SegmentButton::sizeHint() const
{
    int width = 2 * kPadX;
    if (!m_icon.isNull())
        width += kIcon;
    if (!m_compact)
        width += fontMetrics().horizontalAdvance(text()) + (m_icon.isNull() ? 0 : kGap);
    return { m_compact ? kHeight + 4 : width, kHeight };
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);

    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Once half of the segment is covered by the selection, the wash is left out.
    if (underMouse() && isEnabled() && m_selectedShare < 0.5) {
        QPainterPath wash;
        wash.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(wash, theme::withOpacity(colors.text, 0.06));
    }
    if (hasFocus()) {
        painter.setPen(QPen(m_selectedShare >= 0.5 ? colors.onAccent : colors.accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
    }

    const QColor content = theme::mix(colors.text, colors.onAccent, m_selectedShare);
    int contentWidth = m_icon.isNull() ? 0 : kIcon;
    if (!m_compact)
        contentWidth += fontMetrics().horizontalAdvance(text()) + (m_icon.isNull() ? 0 : kGap);
    // Centres icon and label as one block: 72 pixels of content in a width of 96 start at x 12.
    int x = (width() - contentWidth) / 2;
    if (!m_icon.isNull()) {
        QPixmap glyph = m_icon.pixmap(QSize(kIcon, kIcon), devicePixelRatioF());
        {
            QPainter tint(&glyph);
            // SourceIn keeps the icon's alpha and replaces its colours, so the glyph follows the
            // text colour.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(glyph.rect(), content);
        }
        painter.drawPixmap(QPoint(x, (height() - kIcon) / 2), glyph);
        x += kIcon + kGap;
    }
    if (!m_compact) {
        painter.setPen(content);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

void SegmentButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        // The step counts in list order, so the sign flips in right-to-left layouts, where the
        // next segment lies to the left.
        Q_EMIT stepFocus(layoutDirection() == Qt::RightToLeft ? 1 : -1);
        return;
    case Qt::Key_Right:
        Q_EMIT stepFocus(layoutDirection() == Qt::RightToLeft ? -1 : 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key clicks once; its repeats are swallowed.
        if (!event->isAutoRepeat())
            click();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

} // namespace mebrix::controls
