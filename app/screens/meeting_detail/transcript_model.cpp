/*
 * Serves transcript fragments as list rows, with starts and formatted times computed once per load
 * instead of on each data() call. The three lists share the row as index, and data() checks it
 * against m_fragments alone, so they must be replaced together. The highlight is a single row
 * number kept beside them.
 */
#include "screens/meeting_detail/transcript_model.h"

#include "widgets/audio_player_bar.h"

namespace mebrix::screens {

TranscriptModel::TranscriptModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void TranscriptModel::setFragments(QList<meetings::TranscriptFragment> fragments)
{
    beginResetModel();
    m_fragments = std::move(fragments);
    m_starts = meetings::fragmentStarts(m_fragments);
    m_startTexts.clear();
    m_startTexts.reserve(m_starts.size());
    for (const auto start : m_starts)
        m_startTexts.append(widgets::formatPlaybackTime(start));
    // A row number from the old list means nothing in the new one, and the reset already makes
    // views read their rows again.
    m_highlighted = -1;
    endResetModel();
}

int TranscriptModel::rowAt(std::chrono::milliseconds position) const
{
    return meetings::segmentIndexAt(m_starts, position);
}

bool TranscriptModel::setHighlighted(int row)
{
    if (row < -1 || row >= m_fragments.size())
        row = -1;
    // The new row is stored before the signals, so a view that calls data() in response sees the
    // final state. Moving from 4 to 7 reports row 4, then row 7.
    const int previous = std::exchange(m_highlighted, row);
    if (previous == row)
        return false;
    if (previous >= 0)
        Q_EMIT dataChanged(index(previous), index(previous), { HighlightedRole });
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), { HighlightedRole });
    return true;
}

int TranscriptModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_fragments.size());
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_fragments.size())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return m_fragments.at(row).text;
    case Qt::AccessibleTextRole:
        return m_startTexts.at(row) + QStringLiteral("  ") + m_fragments.at(row).text;
    case StartRole:
        return static_cast<qlonglong>(m_starts.at(row).count());
    case StartTextRole:
        return m_startTexts.at(row);
    case HighlightedRole:
        return row == m_highlighted;
    default:
        return {};
    }
}

} // namespace mebrix::screens
