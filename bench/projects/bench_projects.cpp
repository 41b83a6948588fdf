// The projects screens at the sizes a large organisation reaches:
//   - the projects area with 500 projects: from the list at hand to the first painted grid;
//   - one keystroke in its search (refilter, relayout and paint of the tiles);
//   - a project detail whose project holds 1,000 meetings on the device: from opening to the
//     painted detail (project, members and meetings loaded over TLS).
// Run: build/bench/projects/bench_projects
#include "controls/app_text_field.h"
#include "knowledge/projects_client.h"
#include "rights/rights_client.h"
#include "screens/projects/project_detail_screen.h"
#include "screens/projects/project_list_source.h"
#include "screens/projects/projects_area.h"
#include "screens/shell/rights_scope.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace mebrix;
using mebrix::testing::Emulator;

namespace {

// Points to the Emulator that lives in main(), which sets it before the first connection() call.
// connection() dereferences it without a check, so nothing may ask for a connection earlier.
Emulator* emulator = nullptr;
const QString user = u"anna.schmidt"_s;
// Filled by main() once the project exists on the emulator; BM_ProjectDetailFirstPaint fetches the
// project by this id.
QString bigProjectId;

transport::PinnedConnection connection()
{
    return { u"127.0.0.1"_s, emulator->port(), std::nullopt, emulator->fingerprint(), emulator->tokenFor(user) };
}

// A list already loaded, as the shell's shared list hands it over.
class FixedProjects final : public screens::ProjectListSource {
public:
    explicit FixedProjects(QList<knowledge::Project> projects)
        : m_projects(std::move(projects))
    {
    }
    // Emits loaded() before returning, so a listener has to be connected before it calls reload().
    // No network wait enters the timing this way.
    void reload() override { Q_EMIT loaded(m_projects); }
    // Holds a value even when the list is empty, so an empty list is not mistaken for one that has
    // not arrived.
    std::optional<QList<knowledge::Project>> current() const override { return m_projects; }
    bool loadsOnItsOwn() const override { return false; }

private:
    QList<knowledge::Project> m_projects;
};

// The data depends only on the index, so every run measures the same projects. Project 9, for
// example, is named "Stadtwerke 9", since 9 % 8 picks the second word.
QList<knowledge::Project> fiveHundredProjects()
{
    static const QStringList words { u"Kundenportal"_s, u"Stadtwerke"_s, u"Personal"_s, u"Einkauf"_s,
        u"Vertrieb"_s, u"Controlling"_s, u"Marketing"_s, u"Logistik"_s };
    QList<knowledge::Project> projects;
    for (int i = 0; i < 500; ++i) {
        knowledge::Project project;
        project.id = u"prj-bench-%1"_s.arg(i);
        project.name = u"%1 %2"_s.arg(words.at(i % words.size())).arg(i);
        project.description = u"Abstimmungen und Entscheidungen rund um %1."_s.arg(project.name);
        // The multiplication and the modulo bind before the addition. Project 1 gives 0x204060 +
        // 9973 = 0x206755, hence "#206755". The sum stays at or below 0xe0001e, so it fits into
        // six hex digits.
        project.color = u"#%1"_s.arg(QString::number(0x204060 + i * 9973 % 0xbfbfbf, 16).rightJustified(6, u'0'));
        project.sessionCount = i % 37;
        projects.append(project);
    }
    return projects;
}

// Returns a hidden window with an empty layout. The caller adds its screen through layout() and
// calls show() itself, which lets each benchmark decide what falls inside its clock.
std::unique_ptr<QWidget> window(const rights::UserRights& rights)
{
    auto window = std::make_unique<QWidget>();
    (new screens::RightsScope(window.get()))->setRights(rights);
    new QVBoxLayout(window.get());
    window->resize(1280, 860);
    return window;
}

// Runs the event loop on this thread until done() holds, so replies and timers can be delivered
// meanwhile. The condition is tested before the time limit and before any event is processed.
// Returns false after 60 s.
template <typename Done> bool waitFor(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

rights::UserRights annasRights()
{
    // The static is filled by a request on the first call and copied afterwards. The benchmarks
    // call this before they start their clock, so that request is not part of a measured time.
    static const rights::UserRights rights = testing::run(rights::RightsClient(connection()).me());
    return rights;
}

void BM_ProjectsAreaFirstPaint(benchmark::State& state)
{
    const QList<knowledge::Project> projects = fiveHundredProjects();
    for (auto _ : state) {
        auto win = window(annasRights());
        QElapsedTimer clock;
        clock.start();
        auto* source = new FixedProjects(projects);
        auto* area = new screens::ProjectsArea(
            connection(), [](const knowledge::Project&) {}, nullptr, source, win.get());
        // The area needs the source in its constructor, so the source is created first and gets
        // its parent afterwards. From then on it is deleted together with the area.
        source->setParent(area);
        win->layout()->addWidget(area);
        win->show();
        // repaint() paints at once, whereas update() would only queue the painting and let the
        // clock stop too early.
        area->repaint();
        // SetIterationTime() expects seconds: 12,500,000 ns become 0.0125. Destroying the window
        // happens after this and is not counted.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["tiles"] = double(area->tiles().size());
    }
}

void BM_ProjectsSearchKeystroke(benchmark::State& state)
{
    auto win = window(annasRights());
    auto* source = new FixedProjects(fiveHundredProjects());
    auto* area = new screens::ProjectsArea(connection(), [](const knowledge::Project&) {}, nullptr, source, win.get());
    source->setParent(area);
    win->layout()->addWidget(area);
    win->show();
    QLineEdit* field = area->searchField()->lineEdit();
    field->setFocus();
    // Each typed letter is deleted by the next step, so the field holds one letter at most: "w",
    // empty, "e", empty, "r" and so on.
    const QString word = u"werk"_s;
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
    // Counts what is listed after the last keystroke. After an even number of iterations the field
    // is empty again; after three it holds "e".
    state.counters["listed"] = double(area->visible().size());
}

void BM_ProjectDetailFirstPaint(benchmark::State& state)
{
    const knowledge::Project project = testing::run(knowledge::ProjectsClient(connection()).get(bigProjectId));
    for (auto _ : state) {
        auto win = window(annasRights());
        QElapsedTimer clock;
        clock.start();
        screens::ProjectDetailInputs inputs;
        inputs.connection = connection();
        inputs.project = project;
        inputs.changed = [] {};
        inputs.gone = [] {};
        inputs.startRecording = [] {};
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        // setWidget() hands the detail to the scroll area, which belongs to the window through its
        // layout, so all of it goes away with win at the end of the iteration.
        auto* detail = new screens::ProjectDetailScreen(std::move(inputs));
        scroll->setWidget(detail);
        win->layout()->addWidget(scroll);
        win->show();
        // An error also ends the loading, so it is checked separately. Otherwise a failed load
        // would be recorded as a fast one.
        if (!waitFor([&] { return !detail->isLoading(); }) || detail->error()) {
            state.SkipWithError("the detail did not load");
            return;
        }
        win->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["cards"] = double(detail->cards().size());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The platform has to be chosen before QApplication is constructed, because its constructor
    // loads the platform plugin. A value set by the caller is kept.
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
    // The project comes first because the bulk request below needs its id to attach the 1,000
    // meetings to it.
    const knowledge::Project big
        = testing::run(knowledge::ProjectsClient(connection()).create(std::nullopt, QString(), u"Großprojekt"_s));
    bigProjectId = big.id;
    const auto bulk = theEmulator.control("POST", u"/content/bulk"_s,
        QJsonObject { { u"count"_s, 1000 }, { u"owner"_s, user }, { u"project_id"_s, big.id },
            { u"segments"_s, 8 } },
        120000);
    // toInt() yields 0 when the reply has no such number, so a printed 0 means the figures below
    // do not describe a filled device.
    std::printf("meetings on the device: %d\n", bulk.body[u"total_meetings"_s].toInt());

    // Manual time makes the library use the value from SetIterationTime() and leave out the setup
    // in each iteration. The iteration count is fixed at five; the keystroke benchmark leaves the
    // count to the library.
    benchmark::RegisterBenchmark("ProjectsAreaFirstPaint", BM_ProjectsAreaFirstPaint)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("ProjectsSearchKeystroke", BM_ProjectsSearchKeystroke)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ProjectDetailFirstPaint", BM_ProjectDetailFirstPaint)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
