// The whole meeting screen against the appliance emulator: a meeting with 2,000 transcript
// fragments (the emulator's largest), its summary and audio. Opening until the transcript and
// summary are painted, one playback position update on the full screen, and resident memory.
#include "bench/support/resident_memory.h"
#include "support/emulator.h"

#include "meetings/audio_players_engine.h"
#include "meetings/sessions_client.h"
#include "rights/rights_client.h"
#include "screens/meeting_detail/meeting_detail_screen.h"
#include "screens/meeting_detail/summary_panel.h"
#include "screens/meeting_detail/transcript_model.h"
#include "screens/meeting_detail/transcript_view.h"
#include "screens/shell/rights_scope.h"
#include "settings/key_value_store.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace mebrix;
using mebrix::testing::Emulator;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Points to the object on main's stack and is set only once the emulator has started. connection()
// dereferences it without a check, so nothing here may connect earlier.
Emulator* emulator = nullptr;
constexpr int kFragments = 2000;

// Keeps the event loop running until `done` holds, because replies and layout arrive as events.
// Returns false after 20 s, so callers can skip the benchmark instead of hanging.
template <typename Done> bool waitFor(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 20000)
            return false;
        // The 5 ms limit ends a pass even if more events are pending, so `done` and the timeout
        // are checked again soon.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Port, fingerprint and token are read from the running emulator at each call. The token belongs
// to the user whom main names as owner of the meeting.
transport::PinnedConnection connection()
{
    return { u"127.0.0.1"_s, emulator->port(), std::nullopt, emulator->fingerprint(),
        emulator->tokenFor(u"anna.schmidt"_s) };
}

// The window owns the screen through Qt's parent relation. `screen` is only a shortcut to it and
// dangles once `window` is reset.
struct Window {
    std::unique_ptr<QWidget> window;
    screens::MeetingDetailScreen* screen = nullptr;
};

Window openDetail(const meetings::Meeting& meeting, const rights::UserRights& rights)
{
    Window opened;
    opened.window = std::make_unique<QWidget>();
    auto* scope = new screens::RightsScope(opened.window.get());
    // The rights are in place before the screen is constructed, so a lookup made while it builds
    // already finds them.
    scope->setRights(rights);
    auto* layout = new QVBoxLayout(opened.window.get());
    screens::MeetingDetailInputs inputs;
    inputs.connection = connection();
    inputs.meeting = meeting;
    opened.screen = new screens::MeetingDetailScreen(std::move(inputs), opened.window.get());
    layout->addWidget(opened.screen);
    opened.window->resize(1280, 800);
    opened.window->show();
    return opened;
}

// Blocks until the reply is in, running an event loop meanwhile. The id must match the one main
// gives when it creates the meeting.
meetings::Meeting longMeeting()
{
    return QCoro::waitFor(meetings::SessionsClient(connection()).get(u"mtg-long"_s));
}

void BM_OpenToPaintedContent(benchmark::State& state)
{
    // Meeting and rights are fetched once, outside the loop, so the timing covers only what the
    // screen loads itself.
    const auto meeting = longMeeting();
    const auto rights = QCoro::waitFor(rights::RightsClient(connection()).me());
    double rss = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto opened = openDetail(meeting, rights);
        // Ready means more than 2000 * 9 / 10 = 1800 fragments in the list and a summary in the
        // panel. Audio is not waited for here.
        const bool ready = waitFor([&] {
            return opened.screen->transcriptView()->fragmentCount() > kFragments * 9 / 10
                && opened.screen->summaryPanel()->result().has_value();
        });
        // Prints which part is missing before giving up. After SkipWithError the function may
        // leave the timing loop early.
        if (!ready) {
            std::fprintf(stderr, "fragments %d, summary %d, error %d\n",
                opened.screen->transcriptView()->fragmentCount(),
                int(opened.screen->summaryPanel()->result().has_value()), int(opened.screen->hasError()));
            state.SkipWithError("the meeting did not load");
            return;
        }
        // Paints immediately, so the measured time ends with the content drawn and not merely
        // loaded.
        opened.window->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        rss = mebrix::bench::residentMegabytes();
        // Teardown comes after SetIterationTime and so is not timed. The pass over the event loop
        // handles what the closed window left behind before the next one opens.
        opened.window.reset();
        QCoreApplication::processEvents();
    }
    state.counters["rss_mb"] = rss;
}

void BM_PositionUpdateOnScreen(benchmark::State& state)
{
    auto opened = openDetail(longMeeting(), QCoro::waitFor(rights::RightsClient(connection()).me()));
    // Loading is finished before the loop starts, this time including the audio, so the timed
    // updates do not compete with it.
    if (!waitFor([&] {
            return opened.screen->isAudioLoaded()
                && opened.screen->transcriptView()->fragmentCount() > kFragments * 9 / 10;
        })) {
        state.SkipWithError("the meeting did not load");
        return;
    }
    const auto starts = opened.screen->transcriptView()->transcript()->starts();
    // last() needs a non-empty list, which the wait for more than 1,800 fragments provides. The
    // position returns to 0 once it passes the start of the last fragment.
    const auto end = starts.last();
    std::chrono::milliseconds position { 0 };
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // A position report of the player: the bar and the highlighted row follow, then the paint.
        Q_EMIT opened.screen->player()->positionChanged(position);
        QCoreApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        position += 250ms;
        if (position > end)
            position = 0ms;
    }
    state.counters["rss_mb"] = mebrix::bench::residentMegabytes();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A path already set in the environment wins over the built-in default. This has to happen
    // before the emulator is started.
    if (qEnvironmentVariableIsEmpty("MEBRIX_EMULATOR"))
        qputenv("MEBRIX_EMULATOR", MEBRIX_DEFAULT_EMULATOR);
    qputenv("MEBRIX_REDUCED_MOTION", "1");
    QApplication app(argc, argv);
    // Declared after the application object, so it is destroyed before it.
    Emulator theEmulator;
    if (!theEmulator.start()) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(theEmulator.error()));
        return 1;
    }
    emulator = &theEmulator;
    const auto created = theEmulator.control("POST", u"/content/meetings"_s,
        QJsonObject { { u"owner"_s, u"anna.schmidt"_s }, { u"id"_s, u"mtg-long"_s },
            { u"segments"_s, kFragments }, { u"summary"_s, true }, { u"project_id"_s, u"prj-stadtwerke"_s } },
        120000);
    // 201 is HTTP "Created". Both benchmarks need this meeting, so any other status ends the
    // program before they run.
    if (created.status != 201) {
        std::fprintf(stderr, "emulator: no long meeting (%d)\n", created.status);
        return 1;
    }
    auto store = std::make_shared<settings::InMemoryKeyValueStore>();
    auto service = QCoro::waitFor(settings::SettingsService::load(store));
    // Only a raw pointer is handed over and main keeps the ownership, so the service must outlive
    // both benchmarks.
    settings::SettingsScope::install(service.get());
    benchmark::RegisterBenchmark("OpenToPaintedContent", BM_OpenToPaintedContent)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("PositionUpdateOnScreen", BM_PositionUpdateOnScreen)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the pointer before `service` is destroyed on return, so the scope is not left with a
    // dangling one.
    settings::SettingsScope::install(nullptr);
    return 0;
}
