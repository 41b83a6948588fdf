#pragma once

#include <QHash>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace mebrix::screens {

// Paints a transcript row: its start time in a narrow column, the wrapped text beside it, a thin
// line below, and a tinted background with an accent bar while it is being played. Row heights
// are measured once per width.
class TranscriptDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptDelegate)
public:
    explicit TranscriptDelegate(QAbstractItemView* view);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Forget measured heights (new rows, new fonts).
    void clearCache();

    static constexpr int timeColumn = 72;
    static constexpr int paddingX = 10;
    static constexpr int paddingY = 9;

private:
    int textWidth() const;
    QAbstractItemView* m_view;
    QFont m_textFont;
    QFont m_timeFont;
    mutable QHash<int, int> m_heights;
    mutable int m_cachedWidth = -1;
};

} // namespace mebrix::screens
