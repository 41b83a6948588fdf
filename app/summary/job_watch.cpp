/*
 * Merges three kinds of news about a meeting into one job picture per id: fetched answers,
 * processing flags from meeting lists, and runs or work reported by the app itself. A picture that
 * changes leads to notify(), and the paths then meet in reschedule(), which alone starts the two
 * timers. A poll tick fetches and reschedules again, so the cycle ends by itself once nothing is
 * busy. Fetches are coroutines that may outlive the watch, so they check a QPointer and m_disposed
 * after each wait before they touch members.
 */
#include "summary/job_watch.h"

#include "meetings/meeting.h"
#include "summary/summary_client.h"
#include "summary/summary_exception.h"

#include <QPointer>
#include <algorithm>
#include <vector>

namespace mebrix::summary {

JobWatch::JobWatch(const SummaryClient& client, std::shared_ptr<WatchClock> clock, QObject* parent)
    : JobWatch([client](const QString& meetingId) { return client.sessionJobs(meetingId); }, std::move(clock),
        parent)
{
}

JobWatch::JobWatch(Fetch fetch, std::shared_ptr<WatchClock> clock, QObject* parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
    , m_clock(std::move(clock))
    , m_pollTimer(m_clock->createTimer())
    , m_reloadTimer(m_clock->createTimer())
{
}

JobWatch::~JobWatch()
{
    dispose();
}

// The hook is called from fetchOne() alone. A picture that turns idle through a list flag does not
// trigger it.
void JobWatch::setRunFinishedHook(std::function<void(const QString&)> hook)
{
    m_runFinished = std::move(hook);
}

void JobWatch::setReloadMeetingsHook(std::function<void()> hook)
{
    m_reloadMeetings = std::move(hook);
    // The reload timer runs only while a hook is set, so a hook that arrives when work is already
    // known has to start it here.
    reschedule();
}

void JobWatch::observeSessions(const QList<meetings::Meeting>& meetingList)
{
    SessionFlags flags;
    flags.reserve(meetingList.size());
    for (const meetings::Meeting& meeting : meetingList)
        flags.append({ meeting.id, meeting.processing });
    observeSessions(flags);
}

// The flag has three values. None leads to one fetch when the id is first seen; true or false
// switches to list mode and may replace the stored picture.
void JobWatch::observeSessions(const SessionFlags& flags)
{
    if (m_disposed)
        return;
    bool changedSomething = false;
    QStringList sweepList;
    for (const auto& [id, processing] : flags) {
        if (id.isEmpty())
            continue;
        // m_seen limits the sweep to first sight: loading the same list again without flags
        // fetches nothing for ids already known.
        const bool isNew = !m_seen.contains(id);
        m_seen.insert(id);
        if (!processing) {
            if (isNew)
                sweepList.append(id);
            continue;
        }
        // Nothing sets this back, so a single flagged entry keeps the watch in list mode for the
        // rest of its life.
        m_listMode = true;
        const auto existing = m_pictures.constFind(id);
        // The focused meeting's own detailed picture is fresher than any list.
        if (id == m_focused && existing != m_pictures.cend() && existing->hasDetail())
            continue;
        // A true flag confirms the announced work, which makes the announcement redundant. A false
        // flag leaves it standing, because the list may have been read before the new job was
        // queued.
        if (*processing)
            m_announced.remove(id);
        // A flag that agrees with the picture adds nothing. Skipping it keeps the run id and jobs
        // already fetched and spares listeners a needless signal.
        if (existing != m_pictures.cend() && existing->known && existing->isBusy() == *processing)
            continue;
        // A flag says only busy or not, so this picture has no jobs and hasDetail() stays false.
        // That lets a later list overwrite it even for the focused meeting.
        SessionJobs synthetic;
        synthetic.state = *processing ? JobState::running : JobState::done;
        synthetic.known = true;
        m_pictures.insert(id, synthetic);
        changedSomething = true;
    }
    if (changedSomething)
        notify();
    if (!sweepList.isEmpty())
        sweep(sweepList);
    reschedule();
}

// The announcement makes isBusy() true for up to 90 seconds, even if the stored picture says done.
// Marking the id as seen also keeps a list without flags from sweeping it as new.
void JobWatch::expectWork(const QString& meetingId)
{
    if (m_disposed || meetingId.isEmpty())
        return;
    m_seen.insert(meetingId);
    m_announced.insert(meetingId, m_clock->now());
    notify();
    reschedule();
}

void JobWatch::adopt(const QString& meetingId, const SummaryRunStart& run)
{
    if (m_disposed || meetingId.isEmpty())
        return;
    m_seen.insert(meetingId);
    SessionJobs picture;
    picture.runId = run.runId;
    picture.jobs = run.jobs;
    picture.known = true;
    // SessionJobs::isBusy() falls back to the state when there are no jobs, so without this line a
    // run just started would look idle and would not be polled.
    if (run.jobs.isEmpty())
        picture.state = JobState::queued;
    m_pictures.insert(meetingId, picture);
    notify();
    reschedule();
}

void JobWatch::focus(const QString& meetingId)
{
    if (m_disposed || meetingId == m_focused)
        return;
    m_focused = meetingId;
    // refresh() reschedules once its fetch is over. Clearing the focus fetches nothing, so it has
    // to reschedule directly.
    if (meetingId.isEmpty())
        reschedule();
    else
        refresh(meetingId);
}

// Ignored unless this meeting still holds the focus: after focus(A) and focus(B), a late
// unfocus(A) leaves B focused.
void JobWatch::unfocus(const QString& meetingId)
{
    if (m_disposed || meetingId != m_focused)
        return;
    m_focused.clear();
    reschedule();
}

void JobWatch::refresh(const QString& meetingId)
{
    if (m_disposed || meetingId.isEmpty())
        return;
    m_seen.insert(meetingId);
    // The returned task is dropped on purpose. A QCoro task starts at once and runs on without its
    // handle.
    fetchAllThenReschedule({ meetingId });
}

// May be called repeatedly; the destructor calls it again. A fetch already under way is not
// cancelled, but its answer is discarded in fetchOne().
void JobWatch::dispose()
{
    m_disposed = true;
    m_pollTimer->stop();
    m_reloadTimer->stop();
}

bool JobWatch::isBusy(const QString& meetingId) const
{
    const auto picture = m_pictures.constFind(meetingId);
    if (picture != m_pictures.cend() && picture->isBusy())
        return true;
    return announcedRecently(meetingId);
}

std::optional<SessionJobs> JobWatch::stateOf(const QString& meetingId) const
{
    const auto picture = m_pictures.constFind(meetingId);
    if (picture == m_pictures.cend())
        return std::nullopt;
    return *picture;
}

bool JobWatch::isPolling() const
{
    return m_pollTimer->isActive();
}

bool JobWatch::isReloading() const
{
    return m_reloadTimer->isActive();
}

// Allows one request per meeting at a time; a second caller returns at once without waiting for
// the first. The id is taken by value because a reference could dangle across the co_await.
QCoro::Task<> JobWatch::fetchOne(QString meetingId)
{
    if (m_disposed || m_inFlight.contains(meetingId))
        co_return;
    m_inFlight.insert(meetingId);
    const QPointer<JobWatch> self(this);
    std::optional<SessionJobs> answer;
    try {
        auto call = m_fetch(meetingId);
        answer = co_await std::move(call);
    } catch (const SummaryException&) {
        // The old picture stays; the timers try again.
    } catch (const std::exception&) {
        // Nor may anything else stop the watch: it is the shell's for its whole life.
    }
    // The watch may have been destroyed during the wait, so this test must come before the first
    // use of a member.
    if (!self)
        co_return;
    // Done ahead of the early return so that a failed fetch also frees the id; otherwise this
    // meeting could not be fetched again.
    m_inFlight.remove(meetingId);
    if (!answer || m_disposed)
        co_return;
    // Has to be read before the insert, which overwrites the old picture. The hook fires just on
    // the step from busy to idle, not for each idle answer.
    const auto previous = m_pictures.constFind(meetingId);
    const bool wasBusy = previous != m_pictures.cend() && previous->isBusy();
    m_pictures.insert(meetingId, *answer);
    if (wasBusy && !answer->isBusy() && m_runFinished)
        m_runFinished(meetingId);
    // Checked once more because the hook runs foreign code that may dispose or delete the watch.
    if (self && !m_disposed)
        notify();
}

// Fetches in groups of kSweepBatch so that a long list does not send all its requests at once.
// Tasks of one group overlap, and the next group starts when the whole group is finished.
QCoro::Task<> JobWatch::sweep(QStringList meetingIds)
{
    const QPointer<JobWatch> self(this);
    for (qsizetype start = 0; start < meetingIds.size(); start += kSweepBatch) {
        if (!self || m_disposed)
            co_return;
        std::vector<QCoro::Task<>> batch;
        // The last group may be short: 10 ids give the ranges 0-4, 4-8 and 8-10.
        const qsizetype end = std::min(start + kSweepBatch, meetingIds.size());
        for (qsizetype i = start; i < end; ++i)
            batch.push_back(fetchOne(meetingIds.at(i)));
        for (auto& task : batch)
            co_await std::move(task);
    }
    if (self && !m_disposed)
        reschedule();
}

// Reschedules even if fetches failed, since fetchOne() swallows their exceptions. An empty list
// goes straight to reschedule().
QCoro::Task<> JobWatch::fetchAllThenReschedule(QStringList meetingIds)
{
    const QPointer<JobWatch> self(this);
    std::vector<QCoro::Task<>> all;
    all.reserve(meetingIds.size());
    for (const QString& id : meetingIds)
        all.push_back(fetchOne(id));
    for (auto& task : all)
        co_await std::move(task);
    if (self && !m_disposed)
        reschedule();
}

void JobWatch::pollTick()
{
    if (m_disposed)
        return;
    // Ids are gathered before any fetch starts, because a finished fetch inserts into m_pictures
    // and would invalidate the iterator of the loop below.
    QStringList targets;
    if (m_listMode) {
        if (!m_focused.isEmpty())
            targets.append(m_focused);
    } else {
        for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it) {
            if (it->isBusy())
                targets.append(it.key());
        }
    }
    fetchAllThenReschedule(targets);
}

void JobWatch::reloadTick()
{
    if (m_disposed)
        return;
    if (m_reloadMeetings)
        m_reloadMeetings();
}

// Decides both timers from the current state, so it must follow each change to pictures, focus,
// announcements or mode. Example in list mode: the focused meeting is idle and another is busy, so
// polling stops while reloading runs.
void JobWatch::reschedule()
{
    if (m_disposed)
        return;
    const bool work = anyWork();
    const bool focusedBusy = !m_focused.isEmpty() && isBusy(m_focused);
    const bool poll = m_listMode ? focusedBusy : work;
    if (poll)
        m_pollTimer->start(kPollInterval, [this] { pollTick(); });
    else
        m_pollTimer->stop();
    if (m_listMode && work && m_reloadMeetings)
        m_reloadTimer->start(kReloadInterval, [this] { reloadTick(); });
    else
        m_reloadTimer->stop();
}

void JobWatch::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// Stops at the first busy picture. Otherwise it walks through all announcements without an early
// exit, so that each expired one is erased on the way.
bool JobWatch::anyWork() const
{
    for (const SessionJobs& picture : m_pictures) {
        if (picture.isBusy())
            return true;
    }
    const auto now = m_clock->now();
    bool recent = false;
    for (auto it = m_announced.begin(); it != m_announced.end();) {
        // An announcement exactly 90 seconds old still counts; announcedRecently() draws the same
        // line.
        if (now - it.value() > kAnnouncementLife) {
            it = m_announced.erase(it);
        } else {
            recent = true;
            ++it;
        }
    }
    return recent;
}

bool JobWatch::announcedRecently(const QString& meetingId) const
{
    const auto found = m_announced.find(meetingId);
    if (found == m_announced.end())
        return false;
    if (m_clock->now() - found.value() > kAnnouncementLife) {
        m_announced.erase(found);
        return false;
    }
    return true;
}

} // namespace mebrix::summary
