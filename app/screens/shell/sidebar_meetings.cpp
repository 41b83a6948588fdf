/*
 * Copies what the shared lists hold into its own members and builds one column of group headers
 * and meeting rows from them. Changes to the lists, the settings, the language or the live meeting
 * lead to a rebuild, which replaces the whole column instead of patching it, so row and header
 * pointers must not be kept across one. A change of the open meeting only marks the existing rows
 * anew. A click passes the row's meeting, together with the full list, to the callback given at
 * construction.
 */
#include "screens/shell/sidebar_meetings.h"

#include "controls/app_button.h"
#include "grouping/meeting_grouping.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "lists/shared_meeting_list.h"
#include "lists/shared_project_list.h"
#include "screens/shell/job_watch_scope.h"
#include "screens/shell/meeting_controls.h"
#include "screens/shell/meeting_row.h"
#include "screens/shell/rights_scope.h"
#include "screens/shell/screen_frame.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using settings::MeetingGrouping;
using namespace Qt::StringLiterals;

SidebarMeetings::SidebarMeetings(
    lists::SharedMeetingList* meetings, lists::SharedProjectList* projects, OpenMeeting open, QWidget* parent)
    : QWidget(parent)
    , m_meetingList(meetings)
    , m_projectList(projects)
    , m_open(std::move(open))
    , m_toggle(new MeetingGroupingToggle(true, this))
    , m_sort(new MeetingSortButton(true, this))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(u"sidebarMeetings"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 0, 8, 0);
    bar->addWidget(m_toggle);
    bar->addStretch(1);
    bar->addWidget(m_sort);
    layout->addLayout(bar);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    if (m_meetingList)
        connect(m_meetingList, &lists::SharedMeetingList::loaded, this, &SidebarMeetings::meetingsLoaded);
    if (m_projectList) {
        connect(m_projectList, &lists::SharedProjectList::loaded, this, &SidebarMeetings::projectsChanged);
        connect(m_projectList, &lists::SharedProjectList::failed, this, &SidebarMeetings::projectsChanged);
    }
    if (settings::SettingsService* service = settings::SettingsScope::maybeOf()) {
        connect(service, &settings::SettingsService::meetingGroupingChanged, this, &SidebarMeetings::rebuild);
        connect(service, &settings::SettingsService::meetingSortChanged, this, &SidebarMeetings::rebuild);
    }
    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &SidebarMeetings::rebuild);
    // What the lists already hold (they load for the whole shell).
    if (m_projectList && (m_projectList->isLoaded() || m_projectList->hasFailed()))
        projectsChanged();
    // Without a page, rebuild still runs so that the scroll area gets its column; the note about
    // missing meetings waits for m_loaded.
    if (m_meetingList && m_meetingList->page())
        meetingsLoaded();
    else
        rebuild();
}

void SidebarMeetings::meetingsLoaded()
{
    // A failed load keeps what it had; the meetings area shows the error.
    if (RightsScope::of(this).isPureAdministrator() || !m_meetingList || !m_meetingList->page())
        return; // no content access: nothing to list
    m_meetings = m_meetingList->page()->meetings;
    m_loaded = true;
    rebuild();
    // The rows are passed as a function that reads m_rows at each call, because a later rebuild
    // replaces them.
    followJobWatch(this, m_meetings, [this] { return m_rows; });
}

void SidebarMeetings::projectsChanged()
{
    if (!m_projectList)
        return;
    // When the list holds no projects, the ones taken over earlier stay, and m_projectsLoaded
    // never returns to false. Loaded and failed can therefore both be true: the rows still find
    // their projects while grouping by project is off.
    if (m_projectList->projects()) {
        m_projects = *m_projectList->projects();
        m_projectsLoaded = true;
    }
    m_projectsFailed = m_projectList->hasFailed();
    rebuild();
}

// Works on the existing rows, so none is replaced and focus stays where it is. The id is stored as
// well, because rows made by a later rebuild take their mark from it.
void SidebarMeetings::setOpenMeetingId(const std::optional<QString>& id)
{
    m_openId = id;
    for (MeetingRow* row : std::as_const(m_rows))
        row->setCurrent(id && row->meeting().id == *id);
}

void SidebarMeetings::setLiveMeetingId(const std::optional<QString>& id)
{
    // The live mark is part of the look a row receives when it is constructed, so a change needs
    // new rows. The comparison spares a full rebuild when the same id is reported again.
    if (id == m_liveId)
        return;
    m_liveId = id;
    rebuild();
}

QStringList SidebarMeetings::groupLabels() const
{
    QStringList labels;
    for (const QLabel* header : m_headers)
        labels << header->text();
    return labels;
}

void SidebarMeetings::rebuild()
{
    m_toggle->setProjectsAvailable(!m_projectsFailed);
    // Focus is recorded before the rows are replaced. The meeting id outlasts the old widgets and
    // is used at the end to find the new row of the same meeting.
    const bool hadFocus = m_column && m_column->isAncestorOf(focusWidget());
    QString focusedId;
    for (MeetingRow* row : std::as_const(m_rows)) {
        if (row->hasFocus())
            focusedId = row->meeting().id;
    }
    // Both lists hold plain pointers without owning them; the widgets belong to the old column and
    // live until it is deleted at the end.
    m_rows.clear();
    m_headers.clear();
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(8, 0, 8, 8);
    layout->setSpacing(2);

    // Before the first load the list is empty too, and m_loaded keeps the note from claiming that
    // there are no meetings.
    if (m_loaded && m_meetings.isEmpty()) {
        auto* empty = new QLabel(L::pick(u"Noch keine Meetings"_s, u"No meetings yet"_s), column);
        empty->setFont(theme::MebrixTypography::font(theme::TextStyle::BodySmall));
        empty->setProperty("muted", true);
        empty->setContentsMargins(12, 8, 12, 8);
        layout->addWidget(empty);
    } else {
        // These defaults apply when there is no settings service.
        MeetingGrouping grouping = MeetingGrouping::byTime;
        bool newest = true;
        if (settings::SettingsService* service = settings::SettingsScope::maybeOf()) {
            grouping = service->meetingGrouping();
            newest = service->meetingSort() == settings::MeetingSortOrder::newestFirst;
        }
        // Only the local choice changes, not the stored setting, so grouping by project comes back
        // with the rebuild that follows a successful project load.
        if (grouping == MeetingGrouping::byProject && m_projectsFailed)
            grouping = MeetingGrouping::byTime;
        const QList<grouping::MeetingGroup> groups = grouping::meetingSiblingGroups(
            grouping, m_meetings, newest, QDateTime::currentDateTime(), m_projects);
        bool first = true;
        for (const grouping::MeetingGroup& group : groups) {
            // Dividers stand between groups only: three groups get two.
            if (!first) {
                layout->addSpacing(4);
                layout->addWidget(dividerLine(column));
                layout->addSpacing(4);
            }
            first = false;
            auto* header = new QLabel(meetingGroupLabel(group), column);
            // By default a label guesses whether its text is rich text; plain text shows markup
            // characters as they are.
            header->setTextFormat(Qt::PlainText);
            header->setFont(theme::MebrixTypography::font(theme::TextStyle::BodySmall));
            header->setProperty("muted", true);
            header->setContentsMargins(12, 6, 12, 2);
            layout->addWidget(header);
            m_headers << header;
            for (const meetings::Meeting& meeting : group.meetings) {
                MeetingDotLook look;
                look.projectsKnown = m_projectsLoaded;
                look.project = grouping::projectForMeeting(meeting, m_projects);
                look.live = m_liveId && *m_liveId == meeting.id;
                auto* row = new MeetingRow(meeting, look, MeetingRow::Kind::sidebar, column);
                // Until the projects have loaded, a missing match does not mean that the meeting
                // has no project, so the tooltip is left out.
                if (m_projectsLoaded)
                    row->setDotTooltip(
                        look.project ? look.project->name : L::pick(u"Ohne Projekt"_s, u"No project"_s));
                row->setCurrent(m_openId && *m_openId == meeting.id);
                // The row can be captured as a plain pointer because the connection ends when the
                // row is destroyed. A click on the row already marked as current does nothing, so
                // the open meeting is not opened a second time.
                connect(row, &QAbstractButton::clicked, this, [this, row] {
                    if (row->isCurrent() || !m_open)
                        return;
                    m_open(row->meeting(), m_meetings);
                });
                layout->addWidget(row);
                m_rows << row;
            }
        }
        showSummaryRings(m_rows, JobWatchScope::maybeOf(this));
    }
    layout->addStretch(1);
    // The old column is taken out first because setWidget would delete it at once, possibly while
    // one of its rows is still handling the click that led here. Taking it passes ownership to
    // this method, which must delete it.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(column);
    m_column = column;
    // The new rows joined the end of the window's tab order; they belong right after the list's
    // controls.
    QWidget* previous = m_sort->button();
    // Chains the sort button to the first row, that row to the second and so on. This has to
    // follow setWidget, since tab order can only be set between widgets of the same window.
    for (MeetingRow* row : std::as_const(m_rows)) {
        setTabOrder(previous, row);
        previous = row;
    }
    if (old) {
        old->hide();
        // Deletion waits for the event loop, so an old row can finish the event it is delivering.
        old->deleteLater();
    }
    if (hadFocus) {
        // If the focused meeting is no longer listed, no row matches and focus is not set again.
        for (MeetingRow* row : std::as_const(m_rows)) {
            if (row->meeting().id == focusedId) {
                row->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

} // namespace mebrix::screens
