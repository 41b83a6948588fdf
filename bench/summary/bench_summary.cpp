/*
 * Times the parsing of job and summary answers, the building of summary views and the work of a
 * JobWatch, each over 1,000 made-up meetings. jobsAnswer and resultAnswer derive their JSON from
 * the meeting's index alone, so each run sees the same mix of states and gaps. The parsing case
 * starts from JSON text, while the view case starts from panels parsed beforehand. The two watch
 * cases give a new JobWatch ready answers through immediate and a manual clock, so neither a
 * network nor real waiting enters the figures.
 */
#include "summary/job_watch.h"
#include "summary/manual_watch_clock.h"
#include "summary/session_jobs.h"
#include "summary/summary_result.h"
#include "summary/summary_view.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace mebrix::summary;
using namespace std::chrono_literals;

namespace {

constexpr int kMeetings = 1000;

QString idOf(int i)
{
    // Pads the number with zeros to five digits: 7 becomes bulk-00007.
    return QStringLiteral("bulk-%1").arg(i, 5, 10, QLatin1Char('0'));
}

// A jobs answer as the device sends it: three parts of the current run and the jobs of two runs.
QJsonObject jobsAnswer(int i)
{
    const char* states[] = { "done", "running", "failed", "queued" };
    QJsonObject parts;
    QJsonArray jobs;
    for (int p = 0; p < 3; ++p) {
        const char* kind = p == 0 ? "summary" : p == 1 ? "decisions" : "tasks";
        // Shifts the state by one for each part, so meeting 1 has a running summary, failed
        // decisions and queued tasks, and meeting 4 starts again at done.
        const QString state = QString::fromLatin1(states[(i + p) % 4]);
        parts.insert(QString::fromLatin1(kind),
            QJsonObject { { QStringLiteral("id"), QStringLiteral("j%1-%2").arg(i).arg(p) },
                { QStringLiteral("state"), state }, { QStringLiteral("run_id"), QStringLiteral("r2") } });
        // Both runs get the same kind, state and creation time, so the list holds six jobs that
        // differ only in id and run within a kind.
        for (const char* run : { "r1", "r2" })
            jobs.append(
                QJsonObject { { QStringLiteral("id"), QStringLiteral("j%1-%2-%3").arg(i).arg(p).arg(QString::fromLatin1(run)) },
                    { QStringLiteral("kind"), QString::fromLatin1(kind) }, { QStringLiteral("state"), state },
                    { QStringLiteral("run_id"), QString::fromLatin1(run) },
                    { QStringLiteral("created_at"), QStringLiteral("2026-12-15T08:00:00Z") } });
    }
    // Applies to every fifth meeting, 200 of the 1,000, and also to jobsAnswer(0), which the
    // observe benchmark uses.
    if (i % 5 == 0)
        parts = {}; // some answers carry jobs only
    return { { QStringLiteral("session_id"), idOf(i) }, { QStringLiteral("run_id"), QStringLiteral("r2") },
        { QStringLiteral("state"), QStringLiteral("running") }, { QStringLiteral("parts"), parts },
        { QStringLiteral("jobs"), jobs } };
}

// A summary with six decisions and six tasks. The decision texts have blanks at both ends and
// three citations each (5, 6 and 7 for the last one); the tasks have one citation each.
QJsonObject resultAnswer(int i)
{
    QJsonArray decisions;
    QJsonArray tasks;
    for (int k = 0; k < 6; ++k) {
        decisions.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("d%1").arg(k) },
            { QStringLiteral("text"), QStringLiteral("  Entscheidung %1 zum Thema %2  ").arg(k).arg(i) },
            { QStringLiteral("citations"), QJsonArray { k, k + 1, k + 2 } } });
        tasks.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("t%1").arg(k) },
            { QStringLiteral("text"), QStringLiteral("Aufgabe %1").arg(k) },
            { QStringLiteral("citations"), QJsonArray { k } },
            { QStringLiteral("assignee"), QStringLiteral("Anna") },
            { QStringLiteral("due"), QStringLiteral("Freitag") } });
    }
    return { { QStringLiteral("run_id"), QStringLiteral("r2") },
        { QStringLiteral("summary"), QStringLiteral("Zusammenfassung des Meetings %1.").arg(i) },
        { QStringLiteral("decisions"), decisions }, { QStringLiteral("tasks"), tasks } };
}

// What the view needs for one meeting; result is empty where there is no summary.
struct Panel {
    SessionJobs jobs;
    std::optional<SummaryResult> result;
};

std::vector<Panel> panels()
{
    std::vector<Panel> out;
    out.reserve(kMeetings);
    for (int i = 0; i < kMeetings; ++i) {
        // Every third meeting, beginning with the first, gets no result: 334 of the 1,000. The
        // view is thus measured with and without a summary.
        out.push_back({ SessionJobs::parse(jobsAnswer(i)),
            i % 3 == 0 ? std::nullopt : SummaryResult::tryFrom(resultAnswer(i)) });
    }
    return out;
}

// Parsing what a list of 1,000 meetings brings in: jobs and summaries.
void BM_ParseJobsAndResults(benchmark::State& state)
{
    // The answers are turned into text before the loop, so the timed part is reading the JSON and
    // parsing it, not making it.
    std::vector<QByteArray> jobs;
    std::vector<QByteArray> results;
    for (int i = 0; i < kMeetings; ++i) {
        jobs.push_back(QJsonDocument(jobsAnswer(i)).toJson(QJsonDocument::Compact));
        results.push_back(QJsonDocument(resultAnswer(i)).toJson(QJsonDocument::Compact));
    }
    for (auto _ : state) {
        for (int i = 0; i < kMeetings; ++i) {
            // DoNotOptimize keeps the compiler from dropping a parse whose result nobody reads.
            benchmark::DoNotOptimize(SessionJobs::parse(QJsonDocument::fromJson(jobs[i]).object()));
            benchmark::DoNotOptimize(SummaryResult::tryFrom(QJsonDocument::fromJson(results[i]).object()));
        }
    }
    // One item is one meeting, that is a jobs answer and a result answer together.
    state.SetItemsProcessed(state.iterations() * kMeetings);
}
BENCHMARK(BM_ParseJobsAndResults)->Unit(benchmark::kMillisecond);

// The summary panel's view for each of 1,000 meetings.
void BM_SummaryView1000(benchmark::State& state)
{
    // Built once outside the timed loop; the loop only reads the panels.
    const std::vector<Panel> all = panels();
    for (auto _ : state) {
        for (const Panel& panel : all)
            benchmark::DoNotOptimize(SummaryView::from(true, panel.jobs, panel.result));
    }
    state.SetItemsProcessed(state.iterations() * kMeetings);
}
BENCHMARK(BM_SummaryView1000)->Unit(benchmark::kMicrosecond);

// A task that is already finished when the caller gets it, since nothing in it suspends. It takes
// a pointer and copies the value out, so the pointed-to answer has to outlive the call.
QCoro::Task<SessionJobs> immediate(const SessionJobs* answer)
{
    co_return *answer;
}

// A meeting list of 1,000 arrives with processing flags (list mode), then every meeting's busy state
// is asked (what the list rows do), then the list changes for a tenth of them.
void BM_JobWatchObserve1000(benchmark::State& state)
{
    const SessionJobs answer = SessionJobs::parse(jobsAnswer(0));
    JobWatch::SessionFlags first;
    JobWatch::SessionFlags second;
    for (int i = 0; i < kMeetings; ++i) {
        first.append({ idOf(i), i % 4 == 0 });
        // Turns the flag around for every tenth meeting and keeps the others: meeting 20 goes from
        // busy to idle, meeting 10 from idle to busy. Of the 100 changes 50 go each way, so both
        // lists have 250 busy meetings.
        second.append({ idOf(i), i % 10 == 0 ? i % 4 != 0 : i % 4 == 0 });
    }
    for (auto _ : state) {
        // A new watch per iteration, because one that had already seen the lists would find other
        // changes to handle. Its construction and destruction are therefore part of the time.
        JobWatch watch([&answer](const QString&) { return immediate(&answer); },
            std::make_shared<mebrix::testing::ManualWatchClock>());
        watch.setReloadMeetingsHook([] {});
        watch.observeSessions(first);
        int busy = 0;
        // Adding up the answers and handing the sum to DoNotOptimize keeps the queries from being
        // optimized away.
        for (const auto& entry : first)
            busy += watch.isBusy(entry.first) ? 1 : 0;
        watch.observeSessions(second);
        benchmark::DoNotOptimize(busy);
    }
    state.SetItemsProcessed(state.iterations() * kMeetings);
}
BENCHMARK(BM_JobWatchObserve1000)->Unit(benchmark::kMicrosecond);

// A list without flags: the watch sweeps all 1,000 meetings in batches of four, then polls the busy
// ones every 4 s (the device answers at once).
void BM_JobWatchSweepAndPoll1000(benchmark::State& state)
{
    // Meeting 1 has a running and a queued part, and every meeting in the list receives this same
    // answer.
    const SessionJobs busy = SessionJobs::parse(jobsAnswer(1));
    JobWatch::SessionFlags flags;
    for (int i = 0; i < kMeetings; ++i)
        flags.append({ idOf(i), std::nullopt });
    for (auto _ : state) {
        auto clock = std::make_shared<mebrix::testing::ManualWatchClock>();
        JobWatch watch([&busy](const QString&) { return immediate(&busy); }, clock);
        watch.observeSessions(flags);
        // Moves the manual clock by the poll interval at once, so the poll is measured without
        // four seconds of waiting.
        clock->advance(4s);
        benchmark::DoNotOptimize(watch.isPolling());
    }
    // Counts each meeting twice, once for the sweep and once for the poll.
    state.SetItemsProcessed(state.iterations() * kMeetings * 2);
}
BENCHMARK(BM_JobWatchSweepAndPoll1000)->Unit(benchmark::kMillisecond);

} // namespace

// The cases were registered by the BENCHMARK macros before main began, so only the flags have to
// be read before they run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
