/*
 * Runs the actions on a meeting from the first question to the finished request. Each one opens
 * its dialog over the anchor widget, waits for the answer and gives up without a request when the
 * user cancels or the anchor is gone. Renaming, assigning, detaching and deleting call sending()
 * between the last question and the request, so the caller can show that work has begun. An empty
 * optional or false means that nothing was sent; failed requests reach the caller as exceptions,
 * except where a catch below says otherwise.
 */
#include "screens/meeting_detail/meeting_action_flow.h"

#include "controls/confirm_dialog.h"
#include "controls/searchable_select_dialog.h"
#include "controls/text_input_dialog.h"
#include "knowledge/project_membership.h"
#include "l10n/l.h"
#include "meetings/meeting_exception.h"
#include "rights/right_names.h"
#include "screens/meeting_detail/detail_icons.h"
#include "screens/meeting_detail/share_dialog.h"
#include "screens/shell/rights_scope.h"
#include "theme/current_theme.h"

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A confirm sheet for a step the user may regret: danger button, left only through its buttons.
controls::ConfirmDialogOptions regretConfirm(QString title, QString body, QString confirmLabel, DetailIcon icon)
{
    // The icon sits on the danger button, hence the colour meant for content on the error colour.
    return { .title = std::move(title),
        .body = std::move(body),
        .confirmLabel = std::move(confirmLabel),
        .icon = detailIcon(icon, theme::colors().onError),
        .destructive = true };
}

} // namespace

// The project and rights clients get their own time limits, 15 and 10 seconds; the sessions client
// keeps its default.
MeetingActionFlow::MeetingActionFlow(QWidget* anchor, transport::PinnedConnection connection)
    : m_anchor(anchor)
    , m_connection(connection)
    , m_sessions(connection)
    , m_projects(connection, 15000ms)
    , m_rights(connection, 10000ms)
{
}

// The callback is optional, and without one this does nothing.
void MeetingActionFlow::sending() const
{
    if (m_sending)
        m_sending();
}

// Returns the meeting as the device reports it after the change. The flow object must outlive the
// coroutine, because its members are read again after each wait.
QCoro::Task<std::optional<meetings::Meeting>> MeetingActionFlow::rename(meetings::Meeting meeting)
{
    if (!m_anchor)
        co_return std::nullopt;
    controls::TextInputDialogOptions options;
    options.title = L::pick(u"Meeting umbenennen"_s, u"Rename meeting"_s);
    options.fieldLabel = L::pick(u"Titel"_s, u"Title"_s);
    options.initialText = meeting.title;
    auto dialog = controls::showTextInputDialog(m_anchor, options);
    const std::optional<QString> typed = co_await std::move(dialog);
    // The anchor is tested again after the wait, since the dialog may have been open for a long
    // time and the screen may have closed meanwhile.
    if (!m_anchor || !typed)
        co_return std::nullopt;
    const QString title = typed->trimmed();
    // Spaces at the ends do not count: typing " Plan " for a meeting called "Plan" sends nothing,
    // and neither does an empty title.
    if (title.isEmpty() || title == meeting.title.trimmed())
        co_return std::nullopt;
    sending();
    // The copy lives in the coroutine's own frame, so the client stays valid until the request is
    // finished.
    const meetings::SessionsClient sessions = m_sessions;
    auto task = sessions.rename(meeting.id, title);
    meetings::Meeting renamed = co_await std::move(task);
    co_return renamed;
}

QCoro::Task<std::optional<meetings::Meeting>> MeetingActionFlow::assignProject(
    meetings::Meeting meeting, QList<knowledge::Project> projects)
{
    if (!m_anchor)
        co_return std::nullopt;
    controls::SearchableSelectOptions options;
    options.title = L::pick(u"Projekt wählen"_s, u"Select project"_s);
    options.searchHint = L::pick(u"Projekt suchen"_s, u"Search projects"_s);
    // The empty id stands for "no project". It is also what a meeting without a project
    // preselects, and it is turned into an empty optional once the choice is made.
    options.items.append({ QString(), L::pick(u"Kein Projekt"_s, u"No project"_s), QIcon() });
    for (const auto& project : projects) {
        const auto rgb = knowledge::parseHexColor(project.color);
        // A project colour that cannot be parsed is shown as a dot in the accent colour.
        options.items.append({ project.id, project.name,
            controls::colorDotIcon(rgb ? QColor(*rgb) : theme::colors().accent) });
    }
    options.preselected = meeting.projectId.value_or(QString());
    auto pick = controls::showSearchableSelect(m_anchor, options);
    const std::optional<QString> chosen = co_await std::move(pick);
    if (!m_anchor || !chosen)
        co_return std::nullopt;
    const std::optional<QString> target = chosen->isEmpty() ? std::nullopt : std::optional<QString>(*chosen);
    auto confirm = confirmLosingSight(meeting, target);
    const bool goAhead = co_await std::move(confirm);
    // Declining the warning and choosing the project the meeting already has both end here, before
    // anything is sent.
    if (!m_anchor || !goAhead || target == meeting.projectId)
        co_return std::nullopt;
    sending();
    const meetings::SessionsClient sessions = m_sessions;
    auto task = sessions.assignProject(meeting.id, target);
    meetings::Meeting moved = co_await std::move(task);
    co_return moved;
}

// Returns true when the move may go ahead, either because the user will still see the meeting or
// because they accepted losing sight of it. False also covers an anchor that has gone.
QCoro::Task<bool> MeetingActionFlow::confirmLosingSight(
    meetings::Meeting meeting, std::optional<QString> targetProject)
{
    if (!m_anchor)
        co_return false;
    const rights::UserRights user = RightsScope::of(m_anchor);
    // No question is asked when the user is unknown, as membership could not be judged, or when
    // the right to read everything makes it irrelevant.
    if (!user.id || user.may(rights::kReadOversight))
        co_return true;
    bool losesSight = false;
    if (targetProject) {
        try {
            const knowledge::ProjectsClient projects = m_projects;
            auto task = projects.members(*targetProject);
            const knowledge::ProjectMembership members = co_await std::move(task);
            losesSight = !members.includes(user);
        } catch (const std::exception&) {
            // If the member list cannot be loaded, the warning is shown rather than skipped: a
            // needless question does less harm than a meeting that disappears unannounced.
            losesSight = true;
        }
    } else {
        // Without a target project ownership decides: someone else's meeting counts as lost from
        // sight, the user's own does not. A meeting without an owner id raises no question.
        losesSight = meeting.ownerId && *meeting.ownerId != *user.id;
    }
    if (!losesSight)
        co_return true;
    if (!m_anchor)
        co_return false;
    auto dialog = controls::showConfirmDialog(m_anchor,
        regretConfirm(L::pick(u"Danach nicht mehr sichtbar"_s, u"No longer visible afterwards"_s),
            L::pick(
                u"Sie sehen dieses Meeting danach nicht mehr, weil Sie in dem Zielprojekt nicht Mitglied sind. Fortfahren?"_s,
                u"You will no longer see this meeting afterwards, because you are not a member of the target project. Continue?"_s),
            L::pick(u"Trotzdem zuordnen"_s, u"Assign anyway"_s), DetailIcon::eyeOff));
    const std::optional<bool> answer = co_await std::move(dialog);
    // Closing the dialog without an answer counts as no.
    co_return m_anchor && answer.value_or(false);
}

// The dialog gets the clients and does the rest itself; sending() is not called here, and the
// caller learns only that the dialog has ended.
QCoro::Task<> MeetingActionFlow::share(QString meetingId)
{
    if (!m_anchor)
        co_return;
    auto task = showMeetingShareDialog(m_anchor, m_sessions, meetingId, m_rights);
    co_await std::move(task);
}

QCoro::Task<bool> MeetingActionFlow::detach(meetings::Meeting meeting)
{
    if (!m_anchor)
        co_return false;
    // The title is quoted the way each language quotes.
    const QString body = L::pick(u"„"_s + meeting.title
            + u"“ bleibt erhalten und steht danach in der Meetingliste ohne Projekt. Gelöscht wird nichts."_s,
        u"\""_s + meeting.title
            + u"\" is kept and will then appear in the meeting list without a project. Nothing is deleted."_s);
    // Not marked as destructive, unlike the other confirmations here, because the meeting itself
    // is kept; the icon colour therefore matches an accent button.
    controls::ConfirmDialogOptions options { .title = L::pick(u"Aus dem Projekt nehmen?"_s, u"Remove from project?"_s),
        .body = body,
        .confirmLabel = L::pick(u"Herausnehmen"_s, u"Remove"_s),
        .icon = detailIcon(DetailIcon::unlink, theme::colors().onAccent),
        .cancelLabel = L::pick(u"Abbrechen"_s, u"Cancel"_s) };
    auto dialog = controls::showConfirmDialog(m_anchor, options);
    const std::optional<bool> answer = co_await std::move(dialog);
    if (!m_anchor || !answer.value_or(false))
        co_return false;
    sending();
    try {
        const meetings::SessionsClient sessions = m_sessions;
        // The empty optional takes the meeting out of its project, the same call that
        // assignProject() makes for "no project".
        auto task = sessions.assignProject(meeting.id, std::nullopt);
        co_await std::move(task);
    } catch (const meetings::MeetingNotFoundException&) {
        // Gone already: it is out of the project either way.
    }
    co_return true;
}

// True means that the request went through. A failure, including a meeting that is already gone,
// is not caught here as it is in detach(), but passed on to the caller.
QCoro::Task<bool> MeetingActionFlow::deleteMeeting(QString meetingId)
{
    if (!m_anchor)
        co_return false;
    auto dialog = controls::showConfirmDialog(m_anchor,
        regretConfirm(L::pick(u"Meeting löschen?"_s, u"Delete meeting?"_s),
            L::pick(
                u"Das Meeting wird auf dem Gerät als gelöscht markiert. Die Daten bleiben dort und lassen sich wiederherstellen."_s,
                u"The meeting will be marked as deleted on the device. The data stays there and can be restored."_s),
            L::pick(u"Löschen"_s, u"Delete"_s), DetailIcon::deleteBin));
    const std::optional<bool> answer = co_await std::move(dialog);
    if (!m_anchor || !answer.value_or(false))
        co_return false;
    sending();
    const meetings::SessionsClient sessions = m_sessions;
    auto task = sessions.deleteMeeting(meetingId);
    co_await std::move(task);
    co_return true;
}

} // namespace mebrix::screens
