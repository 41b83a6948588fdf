// JobWatch on a manual clock. A scripted device stands in for the appliance in most tests, so each
// poll sees exactly the picture the test wants and nothing depends on processing speed; the last
// test runs the watch against the emulator.
#include "status/reachability.h"
#include "summary/job_watch.h"
#include "summary/manual_watch_clock.h"
#include "summary/summary_client.h"
#include "summary/summary_exception.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include <QCoro/QCoroSignal>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace mebrix::summary;
using mebrix::testing::ManualWatchClock;

// Holds answers back until the test opens it.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Not latched: one emission releases the fetches waiting at that moment, and a fetch that
    // starts later waits for the next emission.
    void opened();
};

namespace {

// With a state and withParts set, the state goes into one part, "summary" of run-1; otherwise
// parts stays empty and jobs.state takes it.
SessionJobs picture(std::optional<JobState> partState, bool withParts = true)
{
    SessionJobs jobs;
    jobs.known = true;
    jobs.runId = u"run-1"_s;
    if (partState && withParts)
        jobs.parts.insert(
            u"summary"_s, SummaryJob { u"j1"_s, u"summary"_s, u"run-1"_s, *partState, std::nullopt });
    else
        jobs.state = partState;
    return jobs;
}

// The fetch coroutines hold a plain pointer to this, so it must outlive them and stay at one
// address.
struct ScriptedDevice {
    QHash<QString, SessionJobs> answers; // missing: an empty, known picture
    QStringList calls;
    Gate* gate = nullptr; // when set, every answer waits for it
    bool fail = false;
};

// The id comes by value because the coroutine may suspend at the gate, where a reference could
// dangle. The call is recorded before the wait, so calls counts requests started, not answered.
QCoro::Task<SessionJobs> scriptedFetch(ScriptedDevice* device, QString meetingId)
{
    device->calls.append(meetingId);
    // Without a gate nothing suspends, so the answer is there within the call that asked for it
    // and tests can check right after refresh() or advance().
    if (device->gate) {
        auto wait = qCoro(device->gate, &Gate::opened);
        co_await std::move(wait);
    }
    // Read after the gate, like the answer below: a test can change either while a request hangs,
    // and that request then delivers the new value.
    if (device->fail)
        throw SummaryNetworkException(u"Die Appliance war nicht erreichbar: Verbindung abgerissen"_s);
    co_return device->answers.value(meetingId, SessionJobs::parse(QJsonObject {}));
}

} // namespace

class TestJobWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Reset by assignment, so the address captured by the lambda below stays the same for the
        // whole class.
        m_device = ScriptedDevice {};
        m_clock = std::make_shared<ManualWatchClock>();
        m_watch = std::make_unique<JobWatch>(
            [device = &m_device](const QString& id) { return scriptedFetch(device, id); }, m_clock);
        m_finished.clear();
        m_watch->setRunFinishedHook([this](const QString& id) { m_finished.append(id); });
    }
    void cleanup() { m_watch.reset(); }

    // A list flag alone makes a picture: true becomes running, false becomes done, both without
    // detail. Three entries in one call raise changed once, not once per meeting.
    void listFlagGivesSyntheticPicture()
    {
        QSignalSpy changed(m_watch.get(), &JobWatch::changed);
        m_watch->observeSessions(
            JobWatch::SessionFlags { { u"m1"_s, true }, { u"m2"_s, false }, { u""_s, true } });
        QVERIFY(m_watch->isListMode());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_watch->stateOf(u"m1"_s)->state, JobState::running);
        QVERIFY(!m_watch->stateOf(u"m1"_s)->hasDetail());
        QVERIFY(m_watch->isBusy(u"m1"_s));
        QCOMPARE(m_watch->stateOf(u"m2"_s)->state, JobState::done);
        QVERIFY(!m_watch->isBusy(u"m2"_s));
        // Flags were given, so nothing is swept.
        QVERIFY(m_device.calls.isEmpty());

        // The same flags again change nothing and tell nobody.
        m_watch->observeSessions(JobWatch::SessionFlags { { u"m1"_s, true }, { u"m2"_s, false } });
        QCOMPARE(changed.count(), 1);
    }

    void listSaysProcessingWhileJobsSayDone()
    {
        m_device.answers[u"m3"_s] = picture(JobState::done);
        m_watch->refresh(u"m3"_s);
        QVERIFY(!m_watch->isBusy(u"m3"_s));
        m_watch->observeSessions(JobWatch::SessionFlags { { u"m3"_s, true } });
        QCOMPARE(m_watch->stateOf(u"m3"_s)->state, JobState::running);
        QVERIFY(m_watch->isBusy(u"m3"_s));
    }

    void focusedDetailBeatsTheList()
    {
        m_device.answers[u"m4"_s] = picture(JobState::done);
        // Focusing fetches at once, without a clock step.
        m_watch->focus(u"m4"_s);
        QCOMPARE(m_device.calls, QStringList { u"m4"_s });
        const SessionJobs detailed = *m_watch->stateOf(u"m4"_s);
        QVERIFY(detailed.hasDetail());
        m_watch->observeSessions(JobWatch::SessionFlags { { u"m4"_s, true } });
        QCOMPARE(*m_watch->stateOf(u"m4"_s), detailed);

        // Once unfocused, the list wins again.
        m_watch->unfocus(u"m4"_s);
        m_watch->observeSessions(JobWatch::SessionFlags { { u"m4"_s, true } });
        QCOMPARE(m_watch->stateOf(u"m4"_s)->state, JobState::running);
    }

    // A run finishes when a busy picture is followed by one that is not. The four fetches are the
    // first refresh, one poll in each 4 s step and the last refresh; the 60 s step adds none
    // because polling has stopped.
    void runFinishedExactlyOnce()
    {
        m_device.answers[u"m1"_s] = picture(JobState::running);
        m_watch->refresh(u"m1"_s);
        QVERIFY(m_finished.isEmpty()); // the first fetch never finishes a run
        QVERIFY(m_watch->isPolling());
        m_clock->advance(4s);
        QCOMPARE(m_device.calls.size(), 2);
        QVERIFY(m_finished.isEmpty());

        m_device.answers[u"m1"_s] = picture(JobState::done);
        m_clock->advance(4s);
        QCOMPARE(m_finished, QStringList { u"m1"_s });
        QVERIFY(!m_watch->isPolling());
        m_clock->advance(60s);
        m_watch->refresh(u"m1"_s);
        QCOMPARE(m_finished, QStringList { u"m1"_s });
        QCOMPARE(m_device.calls.size(), 4);
    }

    void firstFetchOfADoneMeetingFinishesNothing()
    {
        m_device.answers[u"m1"_s] = picture(JobState::done);
        // No flag (nullopt) makes the watch fetch the meeting itself. Done at first sight is no
        // change from busy, so the hook stays silent and old runs are not reported as new.
        m_watch->observeSessions(JobWatch::SessionFlags { { u"m1"_s, std::nullopt } });
        QCOMPARE(m_device.calls, QStringList { u"m1"_s });
        QVERIFY(m_finished.isEmpty());
        QVERIFY(!m_watch->isPolling());
    }

    void failedFetchKeepsThePicture()
    {
        m_device.answers[u"m1"_s] = picture(JobState::running);
        m_watch->refresh(u"m1"_s);
        m_device.fail = true;
        // This poll throws. The last good picture stays, so the meeting is still busy and polling
        // goes on; the failed request must also leave inFlight().
        m_clock->advance(4s);
        QCOMPARE(m_device.calls.size(), 2);
        QVERIFY(m_watch->isBusy(u"m1"_s));
        QVERIFY(m_watch->isPolling());
        QCOMPARE(m_watch->inFlight(), 0);
    }

    void announcementLastsNinetySeconds()
    {
        QSignalSpy changed(m_watch.get(), &JobWatch::changed);
        m_watch->expectWork(u""_s);
        QCOMPARE(changed.count(), 0);
        m_watch->expectWork(u"m9"_s);
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_watch->isBusy(u"m9"_s));
        // An announcement makes the meeting busy without inventing a picture for it.
        QVERIFY(!m_watch->stateOf(u"m9"_s));
        QVERIFY(m_watch->isPolling());
        m_clock->advance(88s);
        QVERIFY(m_watch->isBusy(u"m9"_s));
        QVERIFY(m_watch->isPolling());
        m_clock->advance(2s);
        QVERIFY(m_watch->isBusy(u"m9"_s)); // exactly 90 s still counts
        // The step from 90 s to 94 s is long enough for a poll tick beyond the limit, and polling
        // can stop there.
        m_clock->advance(4s);
        QVERIFY(!m_watch->isBusy(u"m9"_s));
        QVERIFY(!m_watch->isPolling());
        // No picture was ever fetched for it: polling in this mode asks only busy pictures.
        QVERIFY(m_device.calls.isEmpty());
    }

    // In list mode two timers work side by side: one polls the focused meeting, the other calls
    // the reload hook while the list shows work.
    void listModePollsFocusAndReloadsLists()
    {
        int reloads = 0;
        m_watch->setReloadMeetingsHook([&reloads] { ++reloads; });
        m_watch->observeSessions(JobWatch::SessionFlags { { u"m1"_s, true }, { u"m2"_s, true } });
        QVERIFY(m_watch->isReloading());
        QVERIFY(!m_watch->isPolling()); // nothing focused
        m_clock->advance(12s);
        QCOMPARE(reloads, 1);
        QVERIFY(m_device.calls.isEmpty());

        m_device.answers[u"m2"_s] = picture(JobState::running);
        m_watch->focus(u"m2"_s);
        QVERIFY(m_watch->isPolling());
        m_clock->advance(8s);
        // One fetch from focus() and two from the 8 s step. The inner parentheses keep the macro
        // from splitting its arguments at the commas in the braces.
        QCOMPARE(m_device.calls, (QStringList { u"m2"_s, u"m2"_s, u"m2"_s }));

        // The list says both are done: no more work, both timers stop.
        m_device.answers[u"m2"_s] = picture(JobState::done);
        m_clock->advance(4s);
        m_watch->observeSessions(JobWatch::SessionFlags { { u"m1"_s, false }, { u"m2"_s, false } });
        QVERIFY(!m_watch->isPolling());
        QVERIFY(!m_watch->isReloading());
        QVERIFY(m_watch->isListMode()); // once on, stays on
    }

    // Adopting a start gives a queued picture with its run id. That counts as busy, so here the
    // very first fetch can finish a run, even though the device's picture carries run-1 and not
    // run-7.
    void adoptTakesTheRun()
    {
        m_watch->adopt(u"m1"_s, SummaryRunStart { u"run-7"_s, {} });
        QCOMPARE(m_watch->stateOf(u"m1"_s)->state, JobState::queued);
        QCOMPARE(m_watch->stateOf(u"m1"_s)->runId, u"run-7"_s);
        QVERIFY(m_watch->isBusy(u"m1"_s));
        QVERIFY(m_watch->isPolling());
        m_device.answers[u"m1"_s] = picture(JobState::done);
        m_clock->advance(4s);
        QCOMPARE(m_finished, QStringList { u"m1"_s });
    }

    // Ten unknown meetings go out as 4, 4 and 2, so calls stands at 4, 8 and 10. One opened()
    // releases the waiting batch; the next one hangs at the gate until the following emission.
    void sweepsInBatchesOfFour()
    {
        Gate gate;
        m_device.gate = &gate;
        JobWatch::SessionFlags flags;
        for (int i = 0; i < 10; ++i)
            flags.append({ u"s%1"_s.arg(i), std::nullopt });
        m_watch->observeSessions(flags);
        QCOMPARE(m_device.calls.size(), 4);
        // One request per meeting at a time.
        m_watch->refresh(u"s0"_s);
        QCOMPARE(m_device.calls.size(), 4);
        Q_EMIT gate.opened();
        QTRY_COMPARE(m_device.calls.size(), 8);
        Q_EMIT gate.opened();
        QTRY_COMPARE(m_device.calls.size(), 10);
        Q_EMIT gate.opened();
        QTRY_COMPARE(m_watch->inFlight(), 0);
        // Seen meetings are not swept again.
        m_watch->observeSessions(flags);
        QCOMPARE(m_device.calls.size(), 10);
    }

    void nothingRunsAfterDispose()
    {
        Gate gate;
        m_device.answers[u"m1"_s] = picture(JobState::running);
        m_watch->setReloadMeetingsHook([] { QFAIL("reload after dispose"); });
        m_watch->refresh(u"m1"_s);
        QVERIFY(m_watch->isPolling());
        // Set only now, so the first answer has already come through and the watch holds a running
        // picture when the next poll hangs.
        m_device.gate = &gate;
        m_clock->advance(4s); // a poll is now waiting for its answer
        QCOMPARE(m_watch->inFlight(), 1);

        QSignalSpy changed(m_watch.get(), &JobWatch::changed);
        m_watch->dispose();
        QVERIFY(!m_watch->isPolling());
        // The waiting fetch reads this once the gate opens, so its late answer says done. Had the
        // watch taken it, the hook would have run and the meeting would no longer be busy.
        m_device.answers[u"m1"_s] = picture(JobState::done);
        Q_EMIT gate.opened();
        QTRY_COMPARE(m_watch->inFlight(), 0);
        QVERIFY(m_finished.isEmpty());
        QVERIFY(m_watch->isBusy(u"m1"_s)); // the late answer was dropped

        // advance() fires any active timer that comes due, so an unchanged fired() over ten
        // minutes shows that the calls below started none. The two fetches counted at the end are
        // the first refresh and the hanging poll.
        const int firedBefore = m_clock->fired();
        m_watch->expectWork(u"m2"_s);
        m_watch->observeSessions(JobWatch::SessionFlags { { u"m3"_s, true }, { u"m4"_s, std::nullopt } });
        m_watch->focus(u"m5"_s);
        m_clock->advance(10min);
        QCOMPARE(m_clock->fired(), firedBefore);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_device.calls.size(), 2);
    }

    // There is nothing to compare: the test passes if the fetch can resume after its watch is
    // gone. Gate and device outlive the watch, so the coroutine's own pointers are still valid.
    void destroyedWhileAnAnswerIsPending()
    {
        Gate gate;
        m_device.gate = &gate;
        m_watch->refresh(u"m1"_s);
        m_watch.reset();
        Q_EMIT gate.opened();
        QTest::qWait(10);
    }

    void againstTheEmulator()
    {
        mebrix::testing::Emulator emulator;
        QVERIFY2(emulator.start(), qPrintable(emulator.error()));
        mebrix::status::Reachability::instance().resetForTesting();
        const SummaryClient client({ u"127.0.0.1"_s, emulator.port(), emulator.name(), emulator.fingerprint(),
            emulator.tokenFor(u"lukas.becker"_s) });
        JobWatch watch(client, m_clock);
        QStringList finished;
        watch.setRunFinishedHook([&finished](const QString& id) { finished.append(id); });

        const SummaryRunStart start = mebrix::testing::run(client.queueSummary(
            QString(), std::nullopt, std::nullopt, {}, u"mtg-009"_s, u"mtg-009-transcript-1"_s));
        watch.adopt(u"mtg-009"_s, start);
        QVERIFY(watch.isBusy(u"mtg-009"_s));
        QVERIFY(watch.isPolling());
        // The emulator works in real time (half a second per job); the watch polls on our clock.
        for (int round = 0; round < 60 && finished.isEmpty(); ++round) {
            // Real time for the emulator, then test time for one poll, then a wait for its answer
            // before the next round. Sixty rounds of 250 ms give the emulator at least 15 s; the
            // loop ends early once the hook has run.
            QTest::qWait(250);
            m_clock->advance(4s);
            QTRY_COMPARE(watch.inFlight(), 0);
        }
        QCOMPARE(finished, QStringList { u"mtg-009"_s });
        const SessionJobs done = *watch.stateOf(u"mtg-009"_s);
        // The picture must belong to the run that was queued, not to an older one of the same
        // meeting.
        QCOMPARE(done.runId, start.runId);
        QCOMPARE(done.jobOf(u"tasks"_s)->state, JobState::done);
        QVERIFY(!watch.isPolling());
        QVERIFY(mebrix::testing::run(client.summary(u"mtg-009"_s)).hasSummary());
    }

private:
    // Declared before m_watch and so destroyed after it, because the watch's fetch function points
    // here.
    ScriptedDevice m_device;
    std::shared_ptr<ManualWatchClock> m_clock;
    std::unique_ptr<JobWatch> m_watch;
    QStringList m_finished;
};

QTEST_GUILESS_MAIN(TestJobWatch)
#include "test_job_watch.moc"
