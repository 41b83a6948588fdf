#pragma once

#include "meetings/transcript_fragment.h"

#include <QListView>
#include <QPointer>
#include <chrono>

class QVariantAnimation;

namespace mebrix::screens {

class TranscriptDelegate;
class TranscriptModel;

// The stored transcript as one list view (rows are painted, not widgets, so hours of transcript
// stay light). The row being played is highlighted; the list follows it while the user looks at
// the played row, and leaves the user alone once they scrolled elsewhere. Clicking a row, or Enter
// on it, asks to seek there.
class TranscriptView final : public QListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptView)
public:
    explicit TranscriptView(QWidget* parent = nullptr);

    void setFragments(QList<meetings::TranscriptFragment> fragments);
    TranscriptModel* transcript() const { return m_model; }
    int fragmentCount() const;

    // Highlights the row at this playback position; returns the highlighted row (-1: none).
    int setPlaybackPosition(std::chrono::milliseconds position);
    int highlightedRow() const;
    // Scrolls the row into view at 30 % of the height (animated unless motion is reduced) and
    // makes it the current row.
    void revealRow(int row);
    // Whether the row lies completely inside the visible part.
    bool isRowVisible(int row) const;
    bool isScrollAnimating() const;

Q_SIGNALS:
    void rowActivated(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scrollTo(int value, bool animate);
    void retranslate();
    TranscriptModel* m_model;
    TranscriptDelegate* m_delegate;
    QVariantAnimation* m_scroll;
};

} // namespace mebrix::screens
