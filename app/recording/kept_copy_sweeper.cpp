/*
 * Runs the store's sweep at construction and again from a single-shot timer while a copy waits for
 * proof.
 */
#include "recording/kept_copy_sweeper.h"

#include <QPointer>
#include <algorithm>

namespace mebrix::recording {

namespace {

// A copy that only the appliance's proof can remove; one that needs an upload waits for the user.
bool waitsForProof(const QList<KeptRecording>& copies)
{
    return std::ranges::any_of(copies, [](const KeptRecording& r) { return !r.needsUpload(); });
}

} // namespace

KeptCopySweeper::KeptCopySweeper(transport::PinnedConnection connection, KeptRecordings store, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_store(std::move(store))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { sweep(); });
    connect(&KeptRecordingsNotifier::instance(), &KeptRecordingsNotifier::changed, this, [this] {
        // A sweep's own deletions also emit changed; reacting to them would reset the wait each
        // time.
        if (m_sweeping)
            return;
        m_wait = kFirstRetry;
        scheduleIfWaiting();
    });
    sweep();
}

QCoro::Task<> KeptCopySweeper::sweep()
{
    if (m_sweeping)
        co_return;
    // The sweeper may be destroyed during the co_await, so no member is touched afterwards until
    // this is checked.
    QPointer<KeptCopySweeper> self(this);
    m_sweeping = true;
    auto sweeping = m_store.sweep(m_connection);
    co_await std::move(sweeping);
    if (!self)
        co_return;
    m_sweeping = false;
    scheduleIfWaiting();
    // Doubled only after the timer has started with the current wait: 15 s, 30 s, up to 480 s,
    // then 600 s.
    m_wait = std::min(m_wait * 2, kLongestRetry);
}

void KeptCopySweeper::scheduleIfWaiting()
{
    if (!waitsForProof(m_store.list())) {
        m_timer.stop();
        return;
    }
    m_timer.start(m_wait);
}

} // namespace mebrix::recording
