#pragma once

#include "knowledge/project.h"
#include "meetings/meeting.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mebrix::lists {
class SharedMeetingList;
class SharedProjectList;
} // namespace mebrix::lists

namespace mebrix::screens {

class MeetingGroupingToggle;
class MeetingRow;
class MeetingSortButton;

// The compact meeting list of the sidebar: the newest meetings grouped and ordered by the user's
// settings, the meeting open in the shell marked. It never shows errors: a failed load keeps what
// it had, a failed project load only disables grouping by project.
class SidebarMeetings final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarMeetings)
public:
    using OpenMeeting = std::function<void(const meetings::Meeting&, const QList<meetings::Meeting>&)>;

    // Shows the shell's shared lists; never loads by itself.
    SidebarMeetings(lists::SharedMeetingList* meetings, lists::SharedProjectList* projects, OpenMeeting open,
        QWidget* parent = nullptr);

    void setOpenMeetingId(const std::optional<QString>& id);
    // The id of the meeting being recorded live (its dot in the alert colour), if any.
    void setLiveMeetingId(const std::optional<QString>& id);

    bool isLoaded() const { return m_loaded; }
    bool projectsFailed() const { return m_projectsFailed; }
    const QList<meetings::Meeting>& meetings() const { return m_meetings; }
    QList<MeetingRow*> rows() const { return m_rows; }
    // The group headers in display order.
    QStringList groupLabels() const;
    MeetingGroupingToggle* groupingToggle() const { return m_toggle; }
    MeetingSortButton* sortButton() const { return m_sort; }

private:
    void meetingsLoaded();
    void projectsChanged();
    void rebuild();

    QPointer<lists::SharedMeetingList> m_meetingList;
    QPointer<lists::SharedProjectList> m_projectList;
    OpenMeeting m_open;
    std::optional<QString> m_openId;
    std::optional<QString> m_liveId;

    QList<meetings::Meeting> m_meetings;
    QList<knowledge::Project> m_projects;
    bool m_loaded = false;
    bool m_projectsLoaded = false;
    bool m_projectsFailed = false;

    MeetingGroupingToggle* m_toggle;
    MeetingSortButton* m_sort;
    QScrollArea* m_scroll;
    QWidget* m_column = nullptr;
    QList<MeetingRow*> m_rows;
    QList<QLabel*> m_headers;
};

} // namespace mebrix::screens
