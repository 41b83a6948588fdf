#include "screens/projects/project_list_source.h"

#include "knowledge/projects_client.h"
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
    const int generation = ++m_generation;
    const QPointer<ClientProjectList> self(this);
    const knowledge::ProjectsClient client(m_connection);
    try {
        auto task = client.list();
        const knowledge::ProjectPage page = co_await std::move(task);
        if (!self || generation != m_generation)
            co_return;
        Q_EMIT loaded(page.projects);
    } catch (const meetings::MeetingException&) {
        if (!self || generation != m_generation)
            co_return;
        Q_EMIT failed(std::current_exception());
    }
}

} // namespace mebrix::screens
