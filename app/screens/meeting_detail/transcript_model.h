#pragma once

#include "meetings/transcript_fragment.h"

#include <QAbstractListModel>
#include <chrono>

namespace mebrix::screens {

// The stored transcript as rows: start and text. Knows the row being played, so a position update
// touches at most two rows.
class TranscriptModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptModel)
public:
    enum Role { StartRole = Qt::UserRole + 1, StartTextRole, HighlightedRole };

    explicit TranscriptModel(QObject* parent = nullptr);

    void setFragments(QList<meetings::TranscriptFragment> fragments);
    const QList<meetings::TranscriptFragment>& fragments() const { return m_fragments; }
    const QList<std::chrono::milliseconds>& starts() const { return m_starts; }

    // The row playing at `position` (segmentIndexAt); -1 when none.
    int rowAt(std::chrono::milliseconds position) const;
    // Marks one row (or none with -1); returns whether it changed.
    bool setHighlighted(int row);
    int highlighted() const { return m_highlighted; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<meetings::TranscriptFragment> m_fragments;
    QList<std::chrono::milliseconds> m_starts;
    QStringList m_startTexts;
    int m_highlighted = -1;
};

} // namespace mebrix::screens
