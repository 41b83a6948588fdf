#pragma once

#include "summary/session_jobs.h"
#include "summary/summary_run_start.h"
#include "summary/watch_clock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace mebrix::meetings {
struct Meeting;
}

namespace mebrix::summary {

class SummaryClient;

// The one app-wide observer of the work the appliance does for meetings: it keeps a job picture
// per meeting and polls while something runs. Owned by the shell; listeners hear `changed`.
//
// Two modes: while no meeting list has carried a processing flag, the watch polls every busy
// meeting itself (every 4 s). Once a list does ("list mode"), the lists are the source of truth:
// the watch polls only the focused meeting and asks the shell to reload the list every 12 s.
class JobWatch : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<SessionJobs>(const QString& meetingId)>;
    // Meeting id and the list's processing flag (none when the list did not say), in list order.
    using SessionFlags = QList<std::pair<QString, std::optional<bool>>>;

    static constexpr std::chrono::milliseconds kPollInterval { 4000 };
    static constexpr std::chrono::milliseconds kReloadInterval { 12000 };
    static constexpr std::chrono::seconds kAnnouncementLife { 90 };
    static constexpr int kSweepBatch = 4;

    // The client is copied; it is stateless.
    explicit JobWatch(const SummaryClient& client, std::shared_ptr<WatchClock> clock = WatchClock::system(),
        QObject* parent = nullptr);
    // Any source of job pictures (the client's sessionJobs in the app); a fetch may throw the
    // SummaryException family.
    JobWatch(Fetch fetch, std::shared_ptr<WatchClock> clock, QObject* parent = nullptr);
    ~JobWatch() override;

    // Hooks of the shell: a run of this meeting has just ended; please reload the meeting list.
    void setRunFinishedHook(std::function<void(const QString& meetingId)> hook);
    void setReloadMeetingsHook(std::function<void()> hook);

    // A meeting list was loaded.
    void observeSessions(const SessionFlags& flags);
    void observeSessions(const QList<meetings::Meeting>& meetingList);
    // Work was just started for this meeting (a recording ended, an upload finished).
    void expectWork(const QString& meetingId);
    // The user started a run: its jobs become the meeting's picture.
    void adopt(const QString& meetingId, const SummaryRunStart& run);
    void focus(const QString& meetingId);
    void unfocus(const QString& meetingId);
    // Fetch this meeting's jobs now.
    void refresh(const QString& meetingId);
    // Stops all timers; later answers are dropped and listeners are no longer told.
    void dispose();

    bool isBusy(const QString& meetingId) const;
    std::optional<SessionJobs> stateOf(const QString& meetingId) const;

    // For diagnostics and tests.
    bool isListMode() const { return m_listMode; }
    bool isDisposed() const { return m_disposed; }
    bool isPolling() const;
    bool isReloading() const;
    QString focused() const { return m_focused; }
    int inFlight() const { return static_cast<int>(m_inFlight.size()); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> fetchOne(QString meetingId);
    QCoro::Task<> sweep(QStringList meetingIds);
    QCoro::Task<> fetchAllThenReschedule(QStringList meetingIds);
    void pollTick();
    void reloadTick();
    void reschedule();
    void notify();
    bool anyWork() const;
    bool announcedRecently(const QString& meetingId) const;

    Fetch m_fetch;
    std::shared_ptr<WatchClock> m_clock;
    std::unique_ptr<WatchTimer> m_pollTimer;
    std::unique_ptr<WatchTimer> m_reloadTimer;
    std::function<void(const QString&)> m_runFinished;
    std::function<void()> m_reloadMeetings;

    QHash<QString, SessionJobs> m_pictures;
    QSet<QString> m_seen;
    QSet<QString> m_inFlight;
    QString m_focused;
    // Announcements expire when looked at, also from const getters.
    mutable QHash<QString, WatchClock::TimePoint> m_announced;
    bool m_listMode = false;
    bool m_disposed = false;
};

} // namespace mebrix::summary
