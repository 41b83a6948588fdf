#pragma once

#include "knowledge/project.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>
#include <exception>

namespace mebrix::lists {
class SharedProjectList;
}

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
    // The list already at hand (a shared list may have loaded before the screen came); none when
    // the screen has to wait for `loaded`.
    virtual std::optional<QList<knowledge::Project>> current() const { return std::nullopt; }
    // Whether the screen starts the first load itself (a shared list is loaded by its owner).
    virtual bool loadsOnItsOwn() const { return true; }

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

// The shell's shared project list as a source: one load feeds every screen.
class SharedProjectListSource final : public ProjectListSource {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SharedProjectListSource)
public:
    explicit SharedProjectListSource(lists::SharedProjectList* list, QObject* parent = nullptr);
    void reload() override;
    std::optional<QList<knowledge::Project>> current() const override;
    bool loadsOnItsOwn() const override { return false; }

private:
    QPointer<lists::SharedProjectList> m_list;
};

} // namespace mebrix::screens
