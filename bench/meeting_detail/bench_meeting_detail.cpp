// Three hours of transcript in the meeting screen's list: how long until it first paints, what
// one playback position update costs (highlight, follow, repaint), a citation jump far down, and
// how much memory the list holds.
#include "bench/support/resident_memory.h"
#include "screens/meeting_detail/transcript_model.h"
#include "screens/meeting_detail/transcript_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace mebrix;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kFragments = 5400; // one every two seconds for three hours
// Set in main before any list exists, and reported next to the later readings for comparison.
double baselineMb = 0;

// Start times are 2 s apart, so the last fragment starts at 5399 * 2 = 10,798 s, just short of
// three hours. The sentences differ much in length, so rows wrap to different heights and the
// layout cannot profit from uniform rows.
QList<meetings::TranscriptFragment> threeHours()
{
    static const QStringList sentences {
        u"Guten Morgen zusammen, schön, dass alle da sind."_s,
        u"Wir haben heute vier Punkte auf der Agenda: Freigabe der Texte, Störungsmeldungen, Tarifportal und Umzug der Inhalte."_s,
        u"Ehrlich gesagt hängen wir beim Thema Freigabe der Texte etwas hinterher, weil vom Hosting noch keine Antwort kam."_s,
        u"Das würde uns schätzungsweise 6.000 Euro kosten."_s,
        u"Ich sehe das ähnlich, aber wir sollten den Aufwand mit den Stadtwerken nicht unterschätzen, gerade weil die Abstimmung mit der Pressestelle erfahrungsgemäß länger dauert als geplant und wir bis dahin nichts veröffentlichen können."_s
    };
    QList<meetings::TranscriptFragment> fragments;
    fragments.reserve(kFragments);
    for (int i = 0; i < kFragments; ++i)
        fragments.append({ sentences.at(i % sentences.size()), i * 2.0, i });
    return fragments;
}

// Handling one event can post another, so a single pass may leave work behind. The fixed number of
// passes ends even if events keep arriving.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void BM_TranscriptFirstPaint(benchmark::State& state)
{
    const auto fragments = threeHours();
    double rssAdded = 0;
    for (auto _ : state) {
        const double before = mebrix::bench::residentMegabytes();
        QElapsedTimer clock;
        clock.start();
        auto view = std::make_unique<screens::TranscriptView>();
        view->resize(760, 640);
        view->setFragments(fragments);
        view->show();
        // Paints at once instead of waiting for the event loop, so the first paint falls inside
        // the time set on the next line.
        view->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // The rest is laid out in batches while the event loop runs.
        QElapsedTimer rest;
        rest.start();
        // The last row has a valid rectangle only once it is laid out, so this marks the end of
        // the batches. The wait gives up after 10 s.
        while (!view->visualRect(view->model()->index(kFragments - 1, 0)).isValid() && rest.elapsed() < 10000)
            QCoreApplication::processEvents();
        // Read from `clock`, not `rest`, so it includes the first paint. Each iteration overwrites
        // it, and the last one is reported.
        state.counters["full_layout_ms"] = double(clock.nsecsElapsed()) / 1e6;
        // Taken while the view still exists and after the wait for its layout, so the rows' layout
        // data is included.
        rssAdded = mebrix::bench::residentMegabytes() - before;
        // The view is destroyed and pending events are handled before the next iteration takes its
        // `before` reading.
        view.reset();
        settle();
    }
    state.counters["fragments"] = kFragments;
    state.counters["rss_added_mb"] = rssAdded;
    state.counters["rss_mb"] = mebrix::bench::residentMegabytes();
    state.counters["rss_before_any_list_mb"] = baselineMb;
}

void BM_PositionUpdate(benchmark::State& state)
{
    screens::TranscriptView view;
    view.resize(760, 640);
    view.setFragments(threeHours());
    view.show();
    // Waits for the whole layout, so that no batch of it runs inside a timed update.
    while (!view.visualRect(view.model()->index(kFragments - 1, 0)).isValid())
        QCoreApplication::processEvents();
    // Playback advancing through the meeting: most updates stay in the row, some move on.
    std::chrono::milliseconds position { 0 };
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        view.setPlaybackPosition(position);
        // Paints what changed: the two rows, or the viewport when the list followed.
        QCoreApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // Rows last 2 s, so seven of eight steps stay in the same row and the eighth, such as 1750
        // ms to 2000 ms, moves the highlight on.
        position += 250ms;
        if (position > std::chrono::hours(3))
            position = 0ms;
    }
    state.counters["rss_mb"] = mebrix::bench::residentMegabytes();
}

void BM_JumpFarDown(benchmark::State& state)
{
    screens::TranscriptView view;
    view.resize(760, 640);
    view.setFragments(threeHours());
    view.show();
    settle();
    // The global generator is seeded differently in each run, so the rows jumped to vary. The draw
    // happens before the clock starts.
    auto* random = QRandomGenerator::global();
    for (auto _ : state) {
        const int row = int(random->bounded(kFragments));
        QElapsedTimer clock;
        clock.start();
        view.revealRow(row);
        QCoreApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

} // namespace

// Manual time makes the library use the values given to SetIterationTime, which leaves out the
// remaining layout and the teardown. The count is fixed at five because each iteration builds and
// lays out a full list.
BENCHMARK(BM_TranscriptFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PositionUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JumpFarDown)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("MEBRIX_REDUCED_MOTION", "1");
    QApplication app(argc, argv);
    // Read after the application object exists, so Qt's own start-up memory belongs to the
    // baseline and not to the list.
    baselineMb = mebrix::bench::residentMegabytes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
