#pragma once

#include "lists/load_generation.h"
#include "meetings/meeting_page.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <optional>

namespace mebrix::lists {

// The user's newest meetings (up to the device's list limit), loaded once for every view of the
// shell that lists them. A failed load keeps the last page; views read the state and follow the
// signals.
class SharedMeetingList final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SharedMeetingList)
public:
    explicit SharedMeetingList(transport::PinnedConnection connection, QObject* parent = nullptr);

    // The last page that loaded, or none before the first success.
    const std::optional<meetings::MeetingPage>& page() const { return m_page; }
    // The failure of the latest load (null while it runs or after it succeeded).
    std::exception_ptr error() const { return m_error; }
    bool isLoading() const { return m_loading; }
    // How many list requests this list has sent.
    int loadCount() const { return m_loadCount; }

    // An account without content access asks for nothing: reloads are ignored while off.
    void setContentAccess(bool access);
    bool hasContentAccess() const { return m_access; }

    // Starts a new load; an answer to an older one still on its way is dropped.
    void reload();

Q_SIGNALS:
    void loadingStarted();
    void loaded();
    void failed();

private:
    QCoro::Task<> load();

    transport::PinnedConnection m_connection;
    LoadGeneration m_generation;
    std::optional<meetings::MeetingPage> m_page;
    std::exception_ptr m_error;
    bool m_loading = false;
    bool m_access = true;
    int m_loadCount = 0;
};

} // namespace mebrix::lists
