// The app shell signed in to an appliance holding 1,000 meetings:
//   - sign-in to the first painted shell (rights, both meeting lists loaded, grouped and painted),
//     with the resident memory right after;
//   - one keystroke in the meetings search (refilter, regroup, relayout and paint).
// The lists fetch the newest 100 meetings (the device's page limit); the rest is counted.
// Run: build/bench/shell/bench_shell
#include "bench/support/resident_memory.h"
#include "controls/app_text_field.h"
#include "l10n/active_language.h"
#include "pairing/pairing_service.h"
#include "screens/shell/app_shell.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/meetings_area.h"
#include "screens/shell/sidebar_meetings.h"
#include "settings/key_value_store.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "support/empty_trust_store.h"
#include "support/emulator.h"
#include "trust/trust_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace mebrix;
using mebrix::testing::Emulator;

namespace {

// Set by main() after the emulator has started; signIn() dereferences it without a check.
Emulator* emulator = nullptr;

// Builds a shell for the emulator but does not show it. The peer and the connection are filled
// separately and have to name the same host and port. The caller owns the shell.
std::unique_ptr<screens::AppShell> signIn()
{
    screens::ConnectedAppliance appliance;
    appliance.peer.name = u"Bench"_s;
    appliance.peer.host = u"127.0.0.1"_s;
    appliance.peer.port = emulator->port();
    appliance.connection = { u"127.0.0.1"_s, emulator->port(), std::nullopt, emulator->fingerprint(),
        emulator->tokenFor(u"anna.schmidt"_s) };
    appliance.username = u"anna.schmidt"_s;
    auto shell = std::make_unique<screens::AppShell>(
        appliance, pairing::PairingService(std::make_shared<testing::EmptyTrustStore>()));
    shell->resize(1280, 800);
    return shell;
}

// Tests the condition first, then handles pending events for up to 5 ms per round. Returns false
// once 30 s have passed, so a shell that never loads cannot hang the run.
template <typename Done> bool waitFor(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_SignInToFirstPaint(benchmark::State& state)
{
    // Overwritten in each iteration, so the counter reports the memory of the last one.
    double rss = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        // Started before signIn(), so fetching the token and constructing the shell are part of
        // the measured time.
        clock.start();
        auto shell = signIn();
        shell->show();
        // isBuilt() comes first, and the short circuit keeps the sidebar from being asked before
        // the shell is built. A list that is loaded but empty does not count as ready and ends in
        // the timeout.
        const bool ready = waitFor([&] {
            return shell->isBuilt() && shell->sidebar()->meetingList()->isLoaded()
                && !shell->sidebar()->meetingList()->rows().isEmpty();
        });
        if (!ready) {
            state.SkipWithError("the shell did not load");
            return;
        }
        shell->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // Read after the time is recorded, so it does not add to it, and before reset(), so the
        // shell is still in the figure.
        rss = mebrix::bench::residentMegabytes();
        // The old shell is destroyed and the queued events are handled here, outside the measured
        // time, so that they do not fall into the next iteration.
        shell.reset();
        QCoreApplication::processEvents();
    }
    state.counters["rss_mb"] = rss;
}

void BM_SearchKeystroke(benchmark::State& state)
{
    auto shell = signIn();
    shell->show();
    if (!waitFor([&] { return shell->isBuilt(); })) {
        state.SkipWithError("no shell");
        return;
    }
    shell->_go(screens::ShellArea::meetings);
    screens::MeetingsArea* area = shell->meetingsArea();
    // Typing starts only once the area shows its groups. Without this wait the first keystrokes
    // would be timed against a screen that is still loading.
    if (!waitFor([&] { return area->body() == screens::MeetingsArea::Body::groups; })) {
        state.SkipWithError("no meetings");
        return;
    }
    QLineEdit* field = area->searchField()->lineEdit();
    field->setFocus();
    // The letters are typed singly and deleted again, so the searches are "b", empty, "u", empty,
    // "l", never the whole word.
    const QString word = u"bulk"_s;
    int i = 0;
    for (auto _ : state) {
        // Alternates typing and deleting one letter, so every keystroke changes the result set.
        if (i % 2 == 0)
            QTest::keyClick(field, word.at((i / 2) % word.size()).toLatin1());
        else
            QTest::keyClick(field, Qt::Key_Backspace);
        area->repaint();
        ++i;
    }
    // Describes the list after the last keystroke: unfiltered after an even number of iterations,
    // filtered by one letter after an odd number.
    state.counters["listed"] = double(area->visibleMeetings().size());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("MEBRIX_EMULATOR"))
        qputenv("MEBRIX_EMULATOR", MEBRIX_DEFAULT_EMULATOR);
    qputenv("MEBRIX_REDUCED_MOTION", "1");
    QApplication app(argc, argv);
    Emulator theEmulator;
    if (!theEmulator.start()) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(theEmulator.error()));
        return 1;
    }
    emulator = &theEmulator;
    theEmulator.control("POST", u"/content/reset"_s, QJsonObject { { u"empty"_s, true } });
    const auto bulk = theEmulator.control("POST", u"/content/bulk"_s,
        QJsonObject { { u"count"_s, 1000 }, { u"owner"_s, u"anna.schmidt"_s } }, 120000);
    std::printf("meetings on the device: %d\n", bulk.body[u"total_meetings"_s].toInt());

    // The settings live in memory only, so a run neither reads nor changes settings stored on this
    // machine.
    auto store = std::make_shared<settings::InMemoryKeyValueStore>();
    auto service = QCoro::waitFor(settings::SettingsService::load(store));
    // Has to be the same username that signIn() uses, or the mark applies to a different user than
    // the one in the shell.
    service->markAvatarPromptSeen(u"anna.schmidt"_s);
    // The scope gets a plain pointer while main() keeps the ownership. It is installed before the
    // benchmarks build their shells.
    settings::SettingsScope::install(service.get());

    benchmark::RegisterBenchmark("SignInToFirstPaint", BM_SignInToFirstPaint)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("SearchKeystroke", BM_SearchKeystroke)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Takes the pointer back out while the service still exists; the service itself is destroyed
    // when main() returns.
    settings::SettingsScope::install(nullptr);
    theEmulator.stop();
    return 0;
}
