/*
 * Declares the meetings view together with the state it is drawn from. Page, projects, error,
 * search text and collapsed keys are the inputs; rebuild() derives the body kind, the visible
 * meetings and the lists of headers and rows from them. The accessors expose this derived state,
 * so widgets they return from the column should not be kept beyond the next rebuild. Opening a
 * meeting is left to the callback passed to the constructor.
 */
#pragma once

#include "knowledge/project.h"
#include "meetings/meeting_page.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mebrix::controls {
class AppButton;
class AppTextField;
} // namespace mebrix::controls

namespace mebrix::lists {
class SharedMeetingList;
class SharedProjectList;
} // namespace mebrix::lists

namespace mebrix::screens {

class ErrorCard;
class GroupHeader;
class HideWhileUnreachable;
class MeetingGroupingToggle;
class MeetingRow;
class MeetingSortButton;
class ScreenFrame;

// The full, searchable list of the user's newest meetings in collapsible groups.
class MeetingsArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingsArea)
public:
    using OpenMeeting = std::function<void(const meetings::Meeting&, const QList<meetings::Meeting>&)>;

    // Which content the last rebuild chose. An available page rules out loading and error, even
    // while a reload is running.
    enum class Body { loading, error, adminNotice, emptySearch, empty, groups };

    // Shows the shell's shared lists; its reload button reloads them for every view.
    MeetingsArea(lists::SharedMeetingList* meetings, lists::SharedProjectList* projects, OpenMeeting open,
        QWidget* parent = nullptr);

    Body body() const { return m_body; }
    bool isLoading() const { return m_loading; }
    // The meetings shown, group by group, in display order.
    QList<meetings::Meeting> visibleMeetings() const { return m_visible; }
    QStringList groupLabels() const;
    QList<GroupHeader*> groupHeaders() const { return m_headers; }
    QList<MeetingRow*> rows() const { return m_rows; }
    QLabel* truncationLine() const { return m_truncation; }
    ErrorCard* errorCard() const { return m_errorCard; }

    controls::AppTextField* searchField() const { return m_search; }
    MeetingGroupingToggle* groupingToggle() const { return m_toggle; }
    MeetingSortButton* sortButton() const { return m_sort; }
    controls::AppButton* reloadButton() const { return m_reloadButton; }
    ScreenFrame* frame() const { return m_frame; }

    void reload();
    void setSearchText(const QString& text);

private:
    void meetingsChanged();
    void projectsChanged();
    void rebuild();
    void retranslate();
    QWidget* buildEmptyState(const QString& title, const QString& text, QWidget* parent);

    // Guarded pointers: they turn null if a list is destroyed before this widget, and the code
    // checks them before use.
    QPointer<lists::SharedMeetingList> m_meetingList;
    QPointer<lists::SharedProjectList> m_projectList;
    OpenMeeting m_open;

    // No value means no answer yet or a failed load; a page without meetings is a valid answer.
    std::optional<meetings::MeetingPage> m_page;
    // No value makes grouping by project unavailable, unlike an empty list of projects.
    std::optional<QList<knowledge::Project>> m_projects;
    std::exception_ptr m_error;
    bool m_loading = true;
    QString m_searchText;
    // Keys of collapsed groups, kept across rebuilds but not beyond the life of this widget.
    QSet<QString> m_collapsed;
    // The group whose header was just clicked: its new header turns the arrow once.
    QString m_toggledKey;

    Body m_body = Body::loading;
    QList<meetings::Meeting> m_visible;
    ScreenFrame* m_frame;
    controls::AppTextField* m_search;
    MeetingGroupingToggle* m_toggle;
    MeetingSortButton* m_sort;
    controls::AppButton* m_reloadButton;
    QScrollArea* m_scroll;
    // The scroll area's current content, which owns the headers, rows and labels listed below.
    QWidget* m_column = nullptr;
    QList<GroupHeader*> m_headers;
    QList<MeetingRow*> m_rows;
    // Null unless the last rebuild showed groups from a truncated page.
    QLabel* m_truncation = nullptr;
    ErrorCard* m_errorCard = nullptr;
};

} // namespace mebrix::screens
