// Sorting and grouping 10,000 meetings, as the meetings area does on every reload: the full
// meetingSiblingGroups pass for each grouping mode and order, and its parts alone.
// Run: build/bench/grouping/bench_grouping (local time is Europe/Berlin, so the calendar is fixed)
#include "grouping/meeting_grouping.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace mebrix::grouping;
using mebrix::knowledge::Project;
using mebrix::meetings::Meeting;

namespace {

constexpr int kMeetings = 10000;
constexpr int kProjects = 40;

// A fixed time of day and date, so age groups do not shift from run to run. The value is a local
// time and is built on first use, which comes after main has set the time zone; a namespace-level
// constant would be built before main.
const QDateTime& now()
{
    static const QDateTime at(QDate(2025, 3, 12), QTime(15, 0));
    return at;
}

// Meetings of the last two years in random order, most in a project, a few in a project the list
// does not know, a third touched again after creation, a few still processing.
const QList<Meeting>& meetings()
{
    static const QList<Meeting> list = [] {
        // The fixed seed gives the same list in each run. Adding, removing or reordering a draw in
        // the loop changes the meetings that follow, and results from before and after are then no
        // longer comparable.
        QRandomGenerator random(20250312);
        QList<Meeting> out;
        out.reserve(kMeetings);
        // 730 days are 63,072,000,000 ms, too many for a 32-bit int, so the first factor is
        // widened before multiplying.
        const qint64 span = qint64(730) * 24 * 3600 * 1000;
        for (int i = 0; i < kMeetings; ++i) {
            Meeting m;
            m.id = u"session-"_s + QString::number(i);
            m.title = u"Besprechung "_s + QString::number(i);
            // The draw lies in [0, span) and is subtracted, so no meeting is created after now().
            m.createdAt = now().addMSecs(-qint64(random.bounded(double(span))));
            if (random.bounded(3) == 0)
                m.updatedAt = m.createdAt.addSecs(random.bounded(3600 * 24 * 30));
            // Draws run from 0 to 47: 0 to 39 pick a listed project, 40 and 41 give the unknown
            // id, and 42 to 47 leave the meeting without a project.
            const int project = random.bounded(kProjects + 8);
            if (project < kProjects)
                m.projectId = u"p-"_s + QString::number(project);
            else if (project < kProjects + 2)
                m.projectId = u"p-unknown"_s;
            // One in fifty, so about 200 of the 10,000 meetings.
            m.processing = random.bounded(50) == 0;
            out.append(std::move(m));
        }
        return out;
    }();
    return list;
}

// Ids count up while the numbers in the names count down, and the first letter alternates in case:
// p-0 is "Projekt 40" and p-39 is "projekt 1". The list is therefore not in name order already.
const QList<Project>& projects()
{
    static const QList<Project> list = [] {
        QList<Project> out;
        for (int i = 0; i < kProjects; ++i)
            out.append(Project { u"p-"_s + QString::number(i),
                (i % 2 ? u"projekt "_s : u"Projekt "_s) + QString::number(kProjects - i), {}, u"#7877C6"_s,
                {} });
        return out;
    }();
    return list;
}

void siblingGroups(benchmark::State& state)
{
    // The first argument is the enum value of the mode, the second is 1 for newest first. The
    // product below gives 3 * 2 = 6 runs.
    const auto grouping = MeetingGrouping(state.range(0));
    const bool newest = state.range(1) != 0;
    for (auto _ : state) {
        QList<MeetingGroup> groups = meetingSiblingGroups(grouping, meetings(), newest, now(), projects());
        benchmark::DoNotOptimize(groups);
    }
    // Items are meetings, not calls, so the rates of the benchmarks here can be compared with each
    // other.
    state.SetItemsProcessed(state.iterations() * kMeetings);
    state.SetLabel(mebrix::settings::code(grouping).toStdString() + (newest ? " newest" : " oldest"));
}
BENCHMARK(siblingGroups)
    ->ArgsProduct(
        { { int(MeetingGrouping::byTime), int(MeetingGrouping::byProject), int(MeetingGrouping::byActivity) },
            { 1, 0 } })
    ->Unit(benchmark::kMillisecond);

void sortByTime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sortedByTime(meetings(), true));
    state.SetItemsProcessed(state.iterations() * kMeetings);
}
BENCHMARK(sortByTime)->Unit(benchmark::kMillisecond);

void groupByTime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(groupMeetingsByTime(meetings(), now()));
    state.SetItemsProcessed(state.iterations() * kMeetings);
}
BENCHMARK(groupByTime)->Unit(benchmark::kMillisecond);

void groupByProject(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(groupMeetingsByProject(meetings(), projects()));
    state.SetItemsProcessed(state.iterations() * kMeetings);
}
BENCHMARK(groupByProject)->Unit(benchmark::kMillisecond);

void processingFirstPass(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(processingFirst(meetings()));
    state.SetItemsProcessed(state.iterations() * kMeetings);
}
BENCHMARK(processingFirstPass)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the first local time is computed; tzset makes the C library read the new
    // value.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    benchmark::Initialize(&argc, argv);
    meetings(); // built once, outside the timings
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
