/*
 * Holds the user's projects for several views and answers lookups by id from the last loaded list.
 * load() suspends while the request runs; afterwards its ticket decides whether the result, good
 * or bad, still counts. Access, ticket counter and cached list change together in
 * setContentAccess().
 */
#include "lists/shared_project_list.h"

#include "knowledge/projects_client.h"
#include "meetings/meeting_exception.h"

#include <QPointer>

namespace mebrix::lists {

SharedProjectList::SharedProjectList(transport::PinnedConnection connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
}

// Searches linearly and returns a copy, so the result stays valid when a later load replaces the
// list. None means either an unknown id or nothing loaded yet.
std::optional<knowledge::Project> SharedProjectList::find(const QString& id) const
{
    if (m_projects) {
        for (const knowledge::Project& project : *m_projects) {
            if (project.id == id)
                return project;
        }
    }
    return std::nullopt;
}

void SharedProjectList::setContentAccess(bool access)
{
    if (access == m_access)
        return;
    // Clearing emits no signal, and switching access back on does not load by itself: the caller
    // has to call reload().
    m_access = access;
    if (!access) {
        m_generation.invalidate();
        m_projects.reset();
        m_error = nullptr;
        m_loading = false;
    }
}

void SharedProjectList::reload()
{
    if (m_access)
        load();
}

QCoro::Task<> SharedProjectList::load()
{
    const LoadGeneration::Ticket ticket = m_generation.next();
    const QPointer<SharedProjectList> self(this);
    m_loading = true;
    m_error = nullptr;
    ++m_loadCount;
    Q_EMIT loadingStarted();
    const knowledge::ProjectsClient client(m_connection);
    try {
        auto listing = client.list();
        knowledge::ProjectPage page = co_await std::move(listing);
        if (!self || !m_generation.isCurrent(ticket))
            co_return;
        m_projects = std::move(page.projects);
    } catch (const meetings::MeetingException&) {
        if (!self || !m_generation.isCurrent(ticket))
            co_return;
        m_error = std::current_exception();
        m_loading = false;
        Q_EMIT failed();
        co_return;
    }
    m_loading = false;
    Q_EMIT loaded();
}

} // namespace mebrix::lists
