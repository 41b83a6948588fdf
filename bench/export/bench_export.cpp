/*
 * Times the PDF and Markdown builders on a synthetic German meeting. The row count given to each
 * benchmark goes to longMeeting, which builds the data before the timing loop, so only the export
 * itself is measured. main chooses a Qt platform and creates the application object before it runs
 * the benchmarks, since that order is what gives the PDF builder its fonts.
 */
#include "export/meeting_markdown.h"
#include "export/meeting_pdf.h"
#include "l10n/l.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace mebrix::exports;

namespace {

// A meeting of about two hours: `rows` transcript rows of one to three lines and a full summary.
MeetingExportData longMeeting(int rows)
{
    MeetingExportData data;
    data.meeting.id = QStringLiteral("mtg-bench");
    data.meeting.title = QStringLiteral("Quartalsplanung Vertrieb: Größen, Maße und Budget");
    data.meeting.createdAt = QDateTime(QDate(2026, 3, 5), QTime(9, 7));
    data.projectName = QStringLiteral("Vertrieb Süd");
    data.ownerName = QStringLiteral("Anna Schmidt");
    const QString sentence
        = QStringLiteral("Wir sollten den Aufwand mit der Versicherung nicht unterschätzen. ");
    // The repeat count cycles through 1, 2 and 3 sentences, and trimmed() drops the trailing
    // space. Rows start 3.7 s apart: with 2,000 rows the last starts at 1999 * 3.7 = 7396.3 s, a
    // little over two hours; with 200 rows it starts after about 12 minutes.
    for (int i = 0; i < rows; ++i)
        data.transcript.append({ .text = sentence.repeated(1 + i % 3).trimmed(), .offsetSeconds = i * 3.7 });
    mebrix::summary::SummaryResult summary;
    summary.summary = sentence.repeated(12) + QStringLiteral("\n\n") + sentence.repeated(8);
    for (int i = 0; i < 8; ++i) {
        summary.decisions.append({ .text = sentence });
        summary.tasks.append({ .text = sentence,
            .assignee = QStringLiteral("Jonas Richter"),
            .due = QStringLiteral("19. Februar") });
    }
    data.summary = summary;
    return data;
}

void pdf(benchmark::State& state)
{
    const MeetingExportData data = longMeeting(int(state.range(0)));
    const auto& texts = mebrix::l10n::L::forLocale(QStringLiteral("de"));
    // Declared outside the loop so the counter shows the size of the last document built, not a
    // sum over all iterations.
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray bytes = buildMeetingPdf(data, texts);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(pdf)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void markdown(benchmark::State& state)
{
    const MeetingExportData data = longMeeting(int(state.range(0)));
    const auto& texts = mebrix::l10n::L::forLocale(QStringLiteral("de"));
    for (auto _ : state)
        benchmark::DoNotOptimize(buildMeetingMarkdown(data, texts));
}
BENCHMARK(markdown)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Fonts need a GUI application; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes the options it knows out of argc and argv first, so the benchmark library parses
    // only what is left.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
