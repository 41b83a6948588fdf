#pragma once

#include "status/reachability.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace mebrix::screens {

// Makes the app-wide reachability state available to the widgets below `root` (the shell provides
// it). Outside any scope the device counts as reachable.
class ReachabilityScope final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReachabilityScope)
public:
    // Attaches a scope to `root` (owned by it).
    static ReachabilityScope* provide(QWidget* root, status::Reachability* reachability);
    // The state of the nearest scope around `context`, or null.
    static status::Reachability* maybeOf(const QWidget* context);
    // The reachable flag of the nearest scope, or true without one.
    static bool reachableOf(const QWidget* context);

    status::Reachability* reachability() const { return m_reachability; }

private:
    ReachabilityScope(QWidget* root, status::Reachability* reachability);
    QPointer<status::Reachability> m_reachability;
};

// Follows the reachable flag of the scope around `owner`: finds the scope again whenever the owner
// moves to another parent or is shown, and calls `changed` whenever the flag it sees changes.
class ReachabilityWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReachabilityWatch)
public:
    ReachabilityWatch(QWidget* owner, std::function<void(bool reachable)> changed);

    bool reachable() const { return m_reachable; }
    // Looks for the scope again (on a parent change the owner calls it itself).
    void resolve();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool reachable, bool force);

    QWidget* m_owner;
    std::function<void(bool)> m_changed;
    QPointer<status::Reachability> m_source;
    QMetaObject::Connection m_connection;
    bool m_reachable = true;
    bool m_applied = false;
};

} // namespace mebrix::screens
