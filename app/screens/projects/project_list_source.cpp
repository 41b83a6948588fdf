/*
 * Supplies screens with the project list from one of two places and reports through the same
 * signals. ClientProjectList asks the device on each reload, while SharedProjectListSource passes
 * the request to a list owned elsewhere and repeats its results.
 */
#include "screens/projects/project_list_source.h"

#include "knowledge/projects_client.h"
#include "lists/shared_project_list.h"
#include "meetings/meeting_exception.h"

#include <QPointer>

namespace mebrix::screens {

ClientProjectList::ClientProjectList(transport::PinnedConnection connection, QObject* parent)
    : ProjectListSource(parent)
    , m_connection(std::move(connection))
{
}

void ClientProjectList::reload()
{
    load();
}

QCoro::Task<> ClientProjectList::load()
{
    // If load 2 starts while load 1 waits, load 1 finds 2 in m_generation on its return and ends
    // silently.
    const int generation = ++m_generation;
    const QPointer<ClientProjectList> self(this);
    const knowledge::ProjectsClient client(m_connection);
    try {
        auto task = client.list();
        const knowledge::ProjectPage page = co_await std::move(task);
        // The source may be destroyed during the wait, so self is tested before the member is
        // read.
        if (!self || generation != m_generation)
            co_return;
        Q_EMIT loaded(page.projects);
    } catch (const meetings::MeetingException&) {
        if (!self || generation != m_generation)
            co_return;
        Q_EMIT failed(std::current_exception());
    }
}

SharedProjectListSource::SharedProjectListSource(lists::SharedProjectList* list, QObject* parent)
    : ProjectListSource(parent)
    , m_list(list)
{
    connect(list, &lists::SharedProjectList::loaded, this, [this] {
        if (m_list && m_list->projects())
            Q_EMIT loaded(*m_list->projects());
    });
    connect(list, &lists::SharedProjectList::failed, this, [this] {
        if (m_list)
            Q_EMIT failed(m_list->error());
    });
}

void SharedProjectListSource::reload()
{
    if (m_list)
        m_list->reload();
}

std::optional<QList<knowledge::Project>> SharedProjectListSource::current() const
{
    // None when the shared list is gone.
    return m_list ? m_list->projects() : std::nullopt;
}

} // namespace mebrix::screens
