/*
 * Carries the device's reachability from a root widget to code further down the tree. provide()
 * hangs a scope on the root, and lookups climb the parent chain to the nearest one. A
 * ReachabilityWatch resolves its source when made, shown or reparented, and again when a scope is
 * provided above it, then reports through its callback.
 */
#include "screens/shell/reachability_scope.h"

#include "screens/shell/nearest_scope.h"
#include "status/reachability.h"

#include <QEvent>
#include <QWidget>

namespace mebrix::screens {

ReachabilityScope::ReachabilityScope(QWidget* root, status::Reachability* reachability)
    : QObject(root)
    , m_reachability(reachability)
{
    setObjectName(QStringLiteral("reachabilityScope"));
}

ReachabilityScope* ReachabilityScope::provide(QWidget* root, status::Reachability* reachability)
{
    auto* scope = new ReachabilityScope(root, reachability);
    // Widgets already inside find it now.
    for (ReachabilityWatch* watch : root->findChildren<ReachabilityWatch*>())
        watch->resolve();
    return scope;
}

status::Reachability* ReachabilityScope::maybeOf(const QWidget* context)
{
    const ReachabilityScope* scope = nearestScope<ReachabilityScope>(context);
    return scope ? scope->m_reachability : nullptr;
}

bool ReachabilityScope::reachableOf(const QWidget* context)
{
    const status::Reachability* reachability = maybeOf(context);
    return reachability ? reachability->reachable() : true;
}

ReachabilityWatch::ReachabilityWatch(QWidget* owner, std::function<void(bool)> changed)
    : QObject(owner)
    , m_owner(owner)
    , m_changed(std::move(changed))
{
    owner->installEventFilter(this);
    // Runs the callback before this constructor returns, so whatever the callback uses must
    // already be set up in the owner.
    resolve();
}

void ReachabilityWatch::resolve()
{
    status::Reachability* source = ReachabilityScope::maybeOf(m_owner);
    if (source != m_source) {
        // Without this, the source left behind would go on driving the callback.
        disconnect(m_connection);
        m_source = source;
        if (source) {
            m_connection = connect(source, &status::Reachability::reachableChanged, this,
                [this](bool reachable) { apply(reachable, false); });
        }
    }
    // The first call is forced: m_reachable starts as true, so a first value of true would
    // otherwise never reach the callback.
    apply(source ? source->reachable() : true, !m_applied);
}

bool ReachabilityWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        resolve();
    return QObject::eventFilter(watched, event);
}

void ReachabilityWatch::apply(bool reachable, bool force)
{
    if (reachable == m_reachable && !force)
        return;
    m_reachable = reachable;
    m_applied = true;
    m_changed(reachable);
}

} // namespace mebrix::screens
