#pragma once

#include "knowledge/project.h"
#include "lists/load_generation.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <optional>

namespace mebrix::lists {

// The projects the user sees, loaded once for every view of the shell that needs them (meeting
// dots and grouping, the overview, the projects area). A failed load keeps the last list.
class SharedProjectList final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SharedProjectList)
public:
    explicit SharedProjectList(transport::PinnedConnection connection, QObject* parent = nullptr);

    // The last list that loaded, or none before the first success.
    const std::optional<QList<knowledge::Project>>& projects() const { return m_projects; }
    bool isLoaded() const { return m_projects.has_value(); }
    // The failure of the latest load (null while it runs or after it succeeded).
    std::exception_ptr error() const { return m_error; }
    bool hasFailed() const { return bool(m_error); }
    bool isLoading() const { return m_loading; }
    // The project with this id in the last list, or none.
    std::optional<knowledge::Project> find(const QString& id) const;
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
    std::optional<QList<knowledge::Project>> m_projects;
    std::exception_ptr m_error;
    bool m_loading = false;
    bool m_access = true;
    int m_loadCount = 0;
};

} // namespace mebrix::lists
