#pragma once

#include "knowledge/project.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <exception>

namespace mebrix::screens {

// Where a screen gets the list of projects from: it asks for a reload and hears the result.
// The shell may feed several screens from one shared list; a screen may also own its own.
class ProjectListSource : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectListSource)
public:
    using QObject::QObject;
    ~ProjectListSource() override = default;

    virtual void reload() = 0;

Q_SIGNALS:
    void loaded(const QList<mebrix::knowledge::Project>& projects);
    // A failure of the meeting family (other failures are not reported here).
    void failed(std::exception_ptr failure);
};

// A list of its own, straight from the device. Only the newest of overlapping loads reports.
class ClientProjectList final : public ProjectListSource {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientProjectList)
public:
    explicit ClientProjectList(transport::PinnedConnection connection, QObject* parent = nullptr);
    void reload() override;

private:
    QCoro::Task<> load();
    transport::PinnedConnection m_connection;
    int m_generation = 0;
};

} // namespace mebrix::screens
