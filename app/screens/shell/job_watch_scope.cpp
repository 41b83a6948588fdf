/*
 * Gives the widgets below a root one shared job watch, built the first time it is asked for. A
 * lookup goes from a widget to the nearest scope and on to watch(), which creates the object,
 * attaches the hooks and announces it before returning it.
 */
#include "screens/shell/job_watch_scope.h"

#include "screens/shell/nearest_scope.h"
#include "summary/job_watch.h"
#include "summary/summary_client.h"

#include <QWidget>

namespace mebrix::screens {

namespace {

constexpr std::chrono::milliseconds kSummaryTimeout { 15000 };

} // namespace

JobWatchScope::JobWatchScope(QWidget* root, transport::PinnedConnection connection, Hooks hooks)
    : QObject(root)
    , m_connection(std::move(connection))
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("jobWatchScope"));
}

JobWatchScope::~JobWatchScope()
{
    dispose();
}

summary::JobWatch* JobWatchScope::maybeOf(const QWidget* context)
{
    JobWatchScope* scope = nearestScope<JobWatchScope>(context);
    return scope ? scope->watch() : nullptr;
}

summary::JobWatch* JobWatchScope::watch()
{
    if (!m_watch) {
        m_watch = std::make_unique<summary::JobWatch>(summary::SummaryClient(m_connection, kSummaryTimeout));
        if (m_hooks.runFinished)
            m_watch->setRunFinishedHook(m_hooks.runFinished);
        if (m_hooks.reloadMeetings)
            m_watch->setReloadMeetingsHook(m_hooks.reloadMeetings);
        // Emitted once the hooks are set and m_watch is filled, so a slot that calls watch() again
        // gets this object instead of building another.
        Q_EMIT watchCreated(m_watch.get());
    }
    return m_watch.get();
}

void JobWatchScope::dispose()
{
    if (m_watch)
        m_watch->dispose();
}

} // namespace mebrix::screens
