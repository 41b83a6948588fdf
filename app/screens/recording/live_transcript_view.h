#pragma once

#include <QHash>
#include <QPointer>
#include <QScrollArea>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace mebrix::recording {
class RecordingSession;
}

namespace mebrix::controls {
class TypewriterText;
}

namespace mebrix::screens {

// The transcript of the running recording as it grows: a loader with a note until the first
// fragment, then the fragments in first-seen order. Fragments that arrive after the first status
// type themselves out once. The list keeps its newest text in view unless the user scrolled away
// from the end (scrolling back to the end follows again).
class LiveTranscriptView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveTranscriptView)
public:
    explicit LiveTranscriptView(recording::RecordingSession* session, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return m_scroll; }
    QLabel* emptyNote() const { return m_emptyNote; }
    bool isEmptyShown() const;
    bool isFollowing() const { return m_follow; }
    int entryCount() const { return int(m_entries.size()); }
    // The typing text of a fragment's entry, or null.
    controls::TypewriterText* entryText(const QString& key) const;
    // The clock of a fragment's entry (null without offset).
    QLabel* entryClock(const QString& key) const;

    void rebuild();

private:
    struct Entry {
        QWidget* row = nullptr;
        QLabel* clock = nullptr;
        controls::TypewriterText* text = nullptr;
    };

    QPointer<recording::RecordingSession> m_session;
    QStackedWidget* m_stack;
    QWidget* m_empty;
    QLabel* m_emptyNote;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QHash<QString, Entry> m_entries;
    QStringList m_order;
    bool m_follow = true;
};

} // namespace mebrix::screens
