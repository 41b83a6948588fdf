/*
 * Measures and paints transcript rows from the same geometry constants. sizeHint() wraps the text
 * to textWidth() and caches the height per row; paint() then draws tint, focus frame, separator,
 * time and text into the rectangle the view gives it. The cache holds for a single viewport width,
 * and clearCache() must be called when row contents change, because entries are keyed by row
 * number alone.
 */
#include "screens/meeting_detail/transcript_delegate.h"

#include "screens/meeting_detail/transcript_model.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLayout>

namespace mebrix::screens {

using theme::MebrixTypography;
using theme::TextStyle;

namespace {

// Shared by measuring and painting, so the text breaks into lines by the same rules; different
// flags could let it outgrow its measured row.
constexpr int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

} // namespace

TranscriptDelegate::TranscriptDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_textFont(MebrixTypography::font(TextStyle::BodyMedium))
    , m_timeFont(MebrixTypography::font(TextStyle::BodySmall))
{
}

void TranscriptDelegate::clearCache()
{
    m_heights.clear();
    // -1 matches no result of textWidth(), which is at least 80, so the next sizeHint() records
    // the width afresh.
    m_cachedWidth = -1;
}

int TranscriptDelegate::textWidth() const
{
    // A 600 px viewport leaves 600 - 72 - 20 = 508 px for text; the floor of 80 takes over below
    // 172 px.
    return std::max(80, m_view->viewport()->width() - timeColumn - 2 * paddingX);
}

QSize TranscriptDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int width = textWidth();
    if (width != m_cachedWidth) {
        m_heights.clear();
        m_cachedWidth = width;
    }
    const auto found = m_heights.constFind(index.row());
    if (found != m_heights.constEnd())
        return { width + timeColumn + 2 * paddingX, *found };
    const QFontMetrics metrics(m_textFont);
    const QString text = index.data(Qt::DisplayRole).toString();
    const int textHeight = metrics.boundingRect(QRect(0, 0, width, 100000), flags, text).height();
    // A row without text still gets one line of height. The extra pixel is for the separator: 40
    // px of text gives 40 + 18 + 1 = 59.
    const int height = std::max(textHeight, metrics.height()) + 2 * paddingY + 1;
    m_heights.insert(index.row(), height);
    return { width + timeColumn + 2 * paddingX, height };
}

void TranscriptDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto& colors = theme::colors();
    const QRect rect = option.rect;
    const bool highlighted = index.data(TranscriptModel::HighlightedRole).toBool();
    painter->save();
    // The highlight wins over hover, and both fills stop one pixel short of the bottom, where the
    // separator is drawn.
    if (highlighted) {
        painter->fillRect(rect.adjusted(0, 0, 0, -1), theme::withOpacity(colors.accent, 0.14));
        painter->fillRect(QRect(rect.left(), rect.top(), 3, rect.height() - 1), colors.accent);
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(rect.adjusted(0, 0, 0, -1), theme::withOpacity(colors.text, 0.04));
    }
    if (option.state & QStyle::State_HasFocus && m_view->hasFocus()) {
        painter->setPen(QPen(colors.accent, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(rect).adjusted(1, 1, -1.5, -2));
    }
    painter->setPen(colors.border);
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());

    painter->setFont(m_timeFont);
    painter->setPen(highlighted ? colors.accent : colors.textMuted);
    const QRect timeRect(rect.left() + paddingX, rect.top() + paddingY + 1, timeColumn - 8, rect.height());
    painter->drawText(
        timeRect, Qt::AlignLeft | Qt::AlignTop, index.data(TranscriptModel::StartTextRole).toString());

    painter->setFont(m_textFont);
    painter->setPen(colors.text);
    const QRect textRect(rect.left() + paddingX + timeColumn, rect.top() + paddingY,
        rect.width() - timeColumn - 2 * paddingX, rect.height() - 2 * paddingY);
    painter->drawText(textRect, flags, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

} // namespace mebrix::screens
