/*
 * Keeps one page of meetings up to date while reloads may overlap. reload() starts a coroutine
 * that takes a ticket, sends a request and stores the answer only while that ticket is still the
 * newest. Switching content access off voids the tickets and clears the state.
 */
#include "lists/shared_meeting_list.h"

#include "meetings/meeting_exception.h"
#include "meetings/sessions_client.h"

#include <QPointer>

namespace mebrix::lists {

SharedMeetingList::SharedMeetingList(transport::PinnedConnection connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
}

void SharedMeetingList::setContentAccess(bool access)
{
    if (access == m_access)
        return;
    m_access = access;
    if (!access) {
        m_generation.invalidate();
        m_page.reset();
        m_error = nullptr;
        m_loading = false;
    }
}

void SharedMeetingList::reload()
{
    if (m_access)
        load();
}

QCoro::Task<> SharedMeetingList::load()
{
    const LoadGeneration::Ticket ticket = m_generation.next();
    const QPointer<SharedMeetingList> self(this);
    m_loading = true;
    m_error = nullptr;
    ++m_loadCount;
    Q_EMIT loadingStarted();
    const meetings::SessionsClient sessions(m_connection);
    try {
        auto listing = sessions.list(meetings::SessionsClient::kMaxListLimit);
        meetings::MeetingPage page = co_await std::move(listing);
        // The list may be gone after the await, so self is tested before any member is touched. A
        // stale load leaves m_loading alone, since it now belongs to the newer load.
        if (!self || !m_generation.isCurrent(ticket))
            co_return;
        m_page = std::move(page);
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
