/*
 * Shows the meetings held by the shared lists as a searchable column of collapsible groups, or a
 * placeholder, error card, notice or empty state when there is nothing to list. Signals from the
 * two lists arrive in meetingsChanged() and projectsChanged(), which copy the lists' state into
 * members. Search text, settings, language, rights and header clicks are the other inputs. These
 * paths meet in rebuild(), which builds a fresh column from the members, swaps it into the scroll
 * area and then restores scroll position and keyboard focus. Pointers to rows and headers
 * therefore last only until the next rebuild.
 */
#include "screens/shell/meetings_area.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "friendly_errors/friendly_error.h"
#include "grouping/meeting_grouping.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "lists/shared_meeting_list.h"
#include "lists/shared_project_list.h"
#include "screens/common/error_card.h"
#include "screens/shell/job_watch_scope.h"
#include "screens/shell/meeting_controls.h"
#include "screens/shell/meeting_row.h"
#include "screens/shell/needs_device.h"
#include "screens/shell/rights_scope.h"
#include "screens/shell/screen_frame.h"
#include "screens/shell/shell_areas.h"
#include "screens/shell/shell_icons.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace mebrix::screens {

using l10n::L;
using settings::MeetingGrouping;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// A grey bar of the loading placeholder.
class PlaceholderCard final : public QWidget {
public:
    explicit PlaceholderCard(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(64);
    }

protected:
    // The bars scale with the card: at a width of 400 they are 180 and 100 pixels long. Both start
    // at x = 34, clear of the dot, which ends at 22.5 (centre 18 plus radius 4.5).
    void paintEvent(QPaintEvent*) override
    {
        const auto& colors = theme::colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surfaceRaised);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.setBrush(theme::withOpacity(colors.textMuted, 0.22));
        p.drawRoundedRect(QRectF(34, 16, width() * 0.45, 12), 6, 6);
        p.drawRoundedRect(QRectF(34, 36, width() * 0.25, 10), 5, 5);
        p.drawEllipse(QPointF(18, 22), 4.5, 4.5);
    }
};

} // namespace

// Either list may be null: its signals are then left unconnected, and the slots and reload() check
// for it again. The child widgets are created before the layouts exist and find their place in the
// toolbar or the frame below.
MeetingsArea::MeetingsArea(
    lists::SharedMeetingList* meetings, lists::SharedProjectList* projects, OpenMeeting open, QWidget* parent)
    : QWidget(parent)
    , m_meetingList(meetings)
    , m_projectList(projects)
    , m_open(std::move(open))
    , m_frame(new ScreenFrame(820, this))
    , m_search(new controls::AppTextField(this))
    , m_toggle(new MeetingGroupingToggle(false, this))
    , m_sort(new MeetingSortButton(false, this))
    , m_reloadButton(new controls::AppButton(QString(), controls::AppButtonVariant::text, this))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(u"meetingsArea"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    m_search->setObjectName(u"meetingsSearch"_s);
    toolbar->addWidget(m_search, 1);
    toolbar->addWidget(new NeedsDevice(m_toggle, this), 0, Qt::AlignVCenter);
    toolbar->addWidget(m_sort, 0, Qt::AlignVCenter);
    m_reloadButton->setObjectName(u"meetingsReload"_s);
    m_reloadButton->setIconOnly(true);
    m_reloadButton->setFixedSize(38, 38);
    toolbar->addWidget(new NeedsDevice(m_reloadButton, this), 0, Qt::AlignVCenter);
    m_frame->content()->addLayout(toolbar);

    // The column follows the viewport's width, so with the horizontal bar switched off the cards
    // are fitted to the width instead of being scrolled sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_frame->content()->addWidget(m_scroll, 1);

    // Every keystroke refilters.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, &MeetingsArea::setSearchText);
    if (m_meetingList) {
        // The three signals share one slot because it reads the list's whole state afresh and does
        // not depend on which of them fired.
        connect(
            m_meetingList, &lists::SharedMeetingList::loadingStarted, this, &MeetingsArea::meetingsChanged);
        connect(m_meetingList, &lists::SharedMeetingList::loaded, this, &MeetingsArea::meetingsChanged);
        connect(m_meetingList, &lists::SharedMeetingList::failed, this, &MeetingsArea::meetingsChanged);
    }
    if (m_projectList) {
        connect(m_projectList, &lists::SharedProjectList::loaded, this, &MeetingsArea::projectsChanged);
        connect(m_projectList, &lists::SharedProjectList::failed, this, &MeetingsArea::projectsChanged);
    }
    // Without a settings service there is nothing to listen to, and rebuild() falls back to
    // grouping by time with the newest first.
    if (settings::SettingsService* service = settings::SettingsScope::maybeOf()) {
        connect(service, &settings::SettingsService::meetingGroupingChanged, this, &MeetingsArea::rebuild);
        connect(service, &settings::SettingsService::meetingSortChanged, this, &MeetingsArea::rebuild);
    }
    // Rows, headers and notices take their texts when they are built, so a new language needs a
    // rebuild on top of the fixed toolbar texts.
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, [this] {
        retranslate();
        rebuild();
    });
    // The administrator notice depends on the rights, known once the area sits in the shell.
    QTimer::singleShot(0, this, [this] {
        if (RightsScope* scope = RightsScope::find(this))
            connect(scope, &RightsScope::changed, this, &MeetingsArea::rebuild);
        rebuild();
    });
    retranslate();
    // What the lists already hold (they load for the whole shell).
    projectsChanged();
    // Runs after projectsChanged() so that the projects are already in place when the first rows
    // are built, and their dots and groups can use them at once.
    meetingsChanged();
}

void MeetingsArea::retranslate()
{
    m_frame->setTitle(u"Meetings"_s);
    m_frame->setSubtitle(L::pick(u"Ihre aufgenommenen Gespräche."_s, u"Your recorded conversations."_s));
    m_search->setHint(L::pick(u"Meetings durchsuchen"_s, u"Search meetings"_s));
    m_search->lineEdit()->setAccessibleName(L::pick(u"Meetings durchsuchen"_s, u"Search meetings"_s));
    m_reloadButton->setLabel(L::pick(u"Neu laden"_s, u"Reload"_s));
    m_reloadButton->setLeadingIcon(shellIcon(ShellIcon::refresh, theme::colors().text, 20));
}

// Starts the loads and leaves the display alone. The outcome comes back through the lists' signals
// to meetingsChanged() and projectsChanged().
void MeetingsArea::reload()
{
    if (m_meetingList)
        m_meetingList->reload();
    if (m_projectList)
        m_projectList->reload();
}

void MeetingsArea::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    // Stored before the field is updated: setText() emits textChanged, which calls this method
    // again, and the comparison at the top then ends that nested call. With the order reversed,
    // the nested call would rebuild as well. For typed text the field already matches and
    // setText() is skipped.
    m_searchText = text;
    if (m_search->text() != text)
        m_search->setText(text);
    rebuild();
}

void MeetingsArea::meetingsChanged()
{
    // The empty page set here is not the same as no page. With no page and no error rebuild()
    // would have nothing to tell it that loading is over; an empty page leads it to the notice or
    // the empty state.
    if (RightsScope::of(this).isPureAdministrator() || !m_meetingList || !m_meetingList->hasContentAccess()) {
        // An account without content access asks for none: the notice takes the list's place.
        m_page = meetings::MeetingPage {};
        m_error = nullptr;
        m_loading = false;
    } else {
        // Page and error are taken together and may both be set. rebuild() lets the page win, so
        // meetings still held by the list stay on screen during a reload or after a failed one.
        m_page = m_meetingList->page();
        m_error = m_meetingList->error();
        // Until the first answer the list counts as loading.
        m_loading = m_meetingList->isLoading() || (!m_page && !m_error);
    }
    if (m_loading)
        m_reloadButton->setAction(nullptr); // disabled while loading
    else
        m_reloadButton->setAction([this] { reload(); });
    rebuild();
    // Called after rebuild() so that m_rows already holds the rows for this page. The lambda reads
    // m_rows when it is called, so it also returns the right rows after later rebuilds; a copy of
    // the list taken here would point to deleted widgets.
    if (m_page && !m_loading)
        followJobWatch(this, m_page->meetings, [this] { return m_rows; });
}

void MeetingsArea::projectsChanged()
{
    if (!m_projectList)
        return;
    // A failed load makes grouping by project unavailable, as before any load.
    m_projects = m_projectList->hasFailed() ? std::nullopt : m_projectList->projects();
    rebuild();
}

// Collapsed groups are included, since a header is added to m_headers before the check for a
// collapsed group.
QStringList MeetingsArea::groupLabels() const
{
    QStringList labels;
    for (const GroupHeader* header : m_headers)
        labels << header->accessibleName();
    return labels;
}

// An empty text leaves out the second label, as the search result without matches does. Both
// labels use plain text, so markup characters in a string appear as written.
QWidget* MeetingsArea::buildEmptyState(const QString& title, const QString& text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(u"meetingsEmpty"_s);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 36, 0, 36);
    layout->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setPixmap(shellPixmap(ShellIcon::conversation, theme::colors().textMuted, 36, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);
    auto* heading = new QLabel(title, box);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setFont(MebrixTypography::font(TextStyle::TitleMedium));
    layout->addWidget(heading);
    if (!text.isEmpty()) {
        auto* body = new QLabel(text, box);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setAlignment(Qt::AlignHCenter);
        body->setProperty("muted", true);
        body->setFont(MebrixTypography::font(TextStyle::BodyMedium));
        layout->addWidget(body);
    }
    return box;
}

// Replaces the column completely instead of updating it. The steps depend on their order: remember
// the focus while the old rows still exist, clear the pointers to them, build the new column, swap
// it in, then restore scroll position and focus.
void MeetingsArea::rebuild()
{
    // Taken and cleared in one step, so the arrow turns in the first rebuild after the click and
    // not again in later ones, such as those caused by typing.
    const QString toggledKey = std::exchange(m_toggledKey, QString());
    const bool projectsAvailable = m_projects.has_value();
    m_toggle->setProjectsAvailable(projectsAvailable);

    // The focused widget is about to be replaced, so its meeting id or group key is remembered
    // instead of its pointer. The prefixes keep an id and a group key with the same text apart.
    // Focus in the search field lies outside the column and is left alone.
    QString focusedKey;
    if (QWidget* focus = focusWidget(); focus && m_column && m_column->isAncestorOf(focus)) {
        if (auto* row = qobject_cast<MeetingRow*>(focus))
            focusedKey = u"row:"_s + row->meeting().id;
        else if (auto* header = qobject_cast<GroupHeader*>(focus))
            focusedKey = u"header:"_s + header->property("groupKey").toString();
    }
    m_headers.clear();
    m_rows.clear();
    m_truncation = nullptr;
    m_errorCard = nullptr;
    m_visible.clear();

    // Has no parent while it is being filled; setWidget() below hands it to the scroll area, which
    // then owns it. Until then the old column stays in place.
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 4, 0, 24);
    layout->setSpacing(8);

    // Matches titles only, ignoring case and outer spaces: " Budget " finds "Q3 budget review".
    // Input of nothing but spaces counts as no search. The filter works on the loaded page, so
    // meetings beyond a truncated page are not found.
    const QString needle = m_searchText.trimmed().toLower();
    QList<meetings::Meeting> filtered;
    if (m_page) {
        if (needle.isEmpty()) {
            filtered = m_page->meetings;
        } else {
            for (const meetings::Meeting& meeting : m_page->meetings) {
                if (meeting.title.toLower().contains(needle))
                    filtered << meeting;
            }
        }
    }

    // Placeholders need both conditions: a reload with a page at hand keeps showing the groups.
    if (m_loading && !m_page) {
        m_body = Body::loading;
        column->setAccessibleName(L::pick(u"Meetings werden geladen"_s, u"Loading meetings"_s));
        for (int i = 0; i < 5; ++i)
            layout->addWidget(new PlaceholderCard(column));
    } else if (m_error && !m_page) {
        m_body = Body::error;
        auto* block = new RetryErrorCard(
            m_error, u"meetings"_s, [this] { reload(); }, column);
        block->retryButton()->setObjectName(u"meetingsRetry"_s);
        layout->addWidget(block);
        m_errorCard = block->card();
    } else if (filtered.isEmpty()) {
        // A search text takes precedence over the administrator notice, so a pure administrator
        // who types something sees the message about no matches.
        const rights::UserRights rights = RightsScope::of(this);
        if (rights.isPureAdministrator() && needle.isEmpty()) {
            m_body = Body::adminNotice;
            layout->addWidget(new AdminOnlyNotice({}, column));
        } else if (!needle.isEmpty()) {
            m_body = Body::emptySearch;
            layout->addWidget(buildEmptyState(
                L::pick(u"Kein Meeting passt zu dieser Suche."_s, u"No meeting matches this search."_s), {},
                column));
        } else {
            m_body = Body::empty;
            layout->addWidget(buildEmptyState(L::pick(u"Noch keine Meetings"_s, u"No meetings yet"_s),
                L::pick(u"Sobald Sie eine Aufnahme beenden, erscheint sie hier mit Ton und Transkript."_s,
                    u"As soon as you finish a recording, it appears here with audio and transcript."_s),
                column));
        }
    } else {
        m_body = Body::groups;
        MeetingGrouping grouping = MeetingGrouping::byTime;
        bool newest = true;
        if (settings::SettingsService* service = settings::SettingsScope::maybeOf()) {
            grouping = service->meetingGrouping();
            newest = service->meetingSort() == settings::MeetingSortOrder::newestFirst;
        }
        // Changes the local value and not the stored setting, so grouping by project returns by
        // itself once the projects have loaded.
        if (grouping == MeetingGrouping::byProject && !projectsAvailable)
            grouping = MeetingGrouping::byTime;
        const QList<knowledge::Project> projects = m_projects.value_or(QList<knowledge::Project> {});
        const QList<grouping::MeetingGroup> groups = grouping::meetingSiblingGroups(
            grouping, filtered, newest, QDateTime::currentDateTime(), projects);
        // Collected in a loop of its own, before rows are built, so that collapsed groups count
        // too. With groups of 3 and 2 meetings and the second collapsed, m_visible holds 5
        // meetings and m_rows holds 3 rows.
        for (const grouping::MeetingGroup& group : groups)
            m_visible << group.meetings;
        for (const grouping::MeetingGroup& group : groups) {
            const QString key = group.key();
            // Looked up by key because the header objects change with each rebuild. Keys of groups
            // that a search hides stay in the set, so those groups come back collapsed.
            const bool collapsed = m_collapsed.contains(key);
            auto* header
                = new GroupHeader(meetingGroupLabel(group), int(group.meetings.size()), collapsed, column);
            header->setProperty("groupKey", key);
            if (key == toggledKey)
                header->turnArrowFromOtherState();
            connect(header, &QAbstractButton::clicked, this, [this, key] {
                // remove() returns true if the key was there, which expands the group. Otherwise
                // the key is inserted and the group collapses.
                if (!m_collapsed.remove(key))
                    m_collapsed.insert(key);
                m_toggledKey = key;
                // Rebuilt from the event loop: the header is still inside its click.
                QTimer::singleShot(0, this, &MeetingsArea::rebuild);
            });
            layout->addWidget(header);
            m_headers << header;
            if (collapsed)
                continue;
            for (const meetings::Meeting& meeting : group.meetings) {
                MeetingDotLook look;
                look.projectsKnown = projectsAvailable;
                look.project = grouping::projectForMeeting(meeting, projects);
                auto* row = new MeetingRow(meeting, look, MeetingRow::Kind::card, column);
                if (projectsAvailable)
                    row->setDotTooltip(
                        look.project ? look.project->name : L::pick(u"Ohne Projekt"_s, u"No project"_s));
                // The meeting is captured by value, as the loop variable is gone by the time of
                // the click. m_visible is read at the click and gives the callback the current
                // display order across all groups.
                connect(row, &QAbstractButton::clicked, this, [this, meeting] {
                    if (m_open)
                        m_open(meeting, m_visible);
                });
                layout->addWidget(row);
                m_rows << row;
            }
        }
        // New rows start without a ring, so the watch's present state has to be applied after each
        // rebuild.
        showSummaryRings(m_rows, JobWatchScope::maybeOf(this));
        // m_page holds a value here, since filtered can have entries only if there is a page. The
        // line counts the loaded page and not the search result: with 200 of 350 meetings loaded
        // it names 200 and 350 even when a search leaves 3 rows.
        if (m_page->truncated()) {
            m_truncation = new QLabel(L::pick(u"Es werden die neuesten %1 von %2 Meetings gezeigt."_s,
                                          u"Showing the %1 most recent of %2 meetings."_s)
                                          .arg(m_page->meetings.size())
                                          .arg(m_page->total),
                column);
            m_truncation->setObjectName(u"meetingsTruncation"_s);
            m_truncation->setTextFormat(Qt::PlainText);
            m_truncation->setWordWrap(true);
            m_truncation->setProperty("muted", true);
            m_truncation->setFont(MebrixTypography::font(TextStyle::BodySmall));
            m_truncation->setAlignment(Qt::AlignHCenter);
            layout->addSpacing(8);
            layout->addWidget(m_truncation);
        }
    }
    layout->addStretch(1);

    // Read before the old column is taken out, because the scroll bar's range and value follow the
    // widget in the area.
    const int scrollPosition = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // setWidget() would delete the previous widget at once. Taking it out first and using
    // deleteLater() keeps it alive until control is back in the event loop, which matters when a
    // rebuild is set off by a button inside that column, such as retry.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(column);
    m_column = column;
    if (old) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->verticalScrollBar()->setValue(scrollPosition);
    // If the row or header no longer exists, for instance because the search filtered it out,
    // nothing matches and no focus is set.
    if (!focusedKey.isEmpty()) {
        for (MeetingRow* row : std::as_const(m_rows)) {
            if (u"row:"_s + row->meeting().id == focusedKey)
                row->setFocus(Qt::OtherFocusReason);
        }
        for (GroupHeader* header : std::as_const(m_headers)) {
            if (u"header:"_s + header->property("groupKey").toString() == focusedKey)
                header->setFocus(Qt::OtherFocusReason);
        }
    }
}

} // namespace mebrix::screens
