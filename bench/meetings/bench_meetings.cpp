// Reading what the appliance sends for one meeting screen: a long transcript (5,000 fragments, as
// text and as decoded JSON), the playback follow-up over it, and a full meetings page.
#include "meetings/meeting_page.h"
#include "meetings/transcript_fragment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace mebrix::meetings;

namespace {

// Returns compact UTF-8 JSON whose fragments differ only in number, speaker and offset. Speakers
// cycle from 1 to 4 and offsets grow by 2.75 s, so fragment 4 gets speaker 1 again and starts at
// 11.0 s.
QByteArray transcriptText(int fragments)
{
    QJsonArray array;
    for (int i = 0; i < fragments; ++i) {
        array.append(
            QJsonObject { { u"text"_s,
                              u"  Sprecher %1: Wir sollten die Planung für das nächste Quartal noch einmal "
                              u"durchgehen und die offenen Punkte klären.  "_s.arg(i % 4 + 1) },
                { u"offset_sec"_s, i * 2.75 }, { u"chunk_index"_s, i },
                { u"wallclock"_s, u"2024-05-01T10:00:00Z"_s }, { u"language"_s, u"de"_s } });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void BM_TranscriptFromText(benchmark::State& state)
{
    // Built once before the timed loop, so producing the JSON does not count towards the parsing
    // time.
    const QByteArray text = transcriptText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto fragments = parseTranscriptSegments(QByteArrayView(text));
        // The result is not used further, so DoNotOptimize keeps the compiler from dropping the
        // parse.
        benchmark::DoNotOptimize(fragments);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["body_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_TranscriptFromText)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_TranscriptFromDecodedJson(benchmark::State& state)
{
    // Qt decodes the text before the loop starts, so the timing covers only the step from a
    // QJsonValue to fragments. No byte rate is reported, as no text is read inside the loop.
    const QJsonValue decoded(
        QJsonDocument::fromJson(transcriptText(static_cast<int>(state.range(0)))).array());
    for (auto _ : state) {
        auto fragments = parseTranscriptSegments(decoded);
        benchmark::DoNotOptimize(fragments);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TranscriptFromDecodedJson)->Arg(5000)->Unit(benchmark::kMillisecond);

// The detail screen asks this on every position change of the player.
void BM_SegmentIndexAt(benchmark::State& state)
{
    const auto starts = fragmentStarts(parseTranscriptSegments(QByteArrayView(transcriptText(5000))));
    std::chrono::milliseconds position(0);
    for (auto _ : state) {
        // Moves the position on by 7,919 ms and wraps at 14,000,000 ms, so 13,995,000 is followed
        // by 2,919. The last of the 5,000 fragments starts at 13,747,250 ms, which means positions
        // behind the last start are looked up too.
        position = std::chrono::milliseconds((position.count() + 7919) % 14000000);
        benchmark::DoNotOptimize(segmentIndexAt(starts, position));
    }
}
BENCHMARK(BM_SegmentIndexAt)->Unit(benchmark::kMicrosecond);

void BM_MeetingPage(benchmark::State& state)
{
    QJsonArray sessions;
    for (int i = 0; i < 100; ++i) {
        sessions.append(
            QJsonObject { { u"id"_s, u"m-%1"_s.arg(i) }, { u"title"_s, u" Besprechung %1 "_s.arg(i) },
                { u"status"_s, u"completed"_s }, { u"created_at"_s, u"2024-05-01T10:00:00.123456Z"_s },
                { u"updated_at"_s, u"2024-05-01T11:00:00Z"_s }, { u"processing"_s, false },
                { u"owner_id"_s, u"u-1"_s },
                { u"owner"_s,
                    QJsonObject { { u"id"_s, u"u-1"_s }, { u"display_name"_s, u"Anna Schmidt"_s },
                        { u"username"_s, u"anna.schmidt"_s }, { u"avatar"_s, u"fox"_s } } } });
    }
    // toJson() without an argument writes indented JSON, so the decoder also has whitespace to
    // skip here, unlike in the transcript text.
    const QByteArray text
        = QJsonDocument(QJsonObject { { u"sessions"_s, sessions }, { u"total"_s, 250 } }).toJson();
    for (auto _ : state) {
        // Decoding sits inside the loop on purpose of the measurement: the time covers the way
        // from raw bytes to the finished page.
        const MeetingPage page = parseMeetingPage(QJsonValue(QJsonDocument::fromJson(text).object()));
        benchmark::DoNotOptimize(page);
    }
    // The 100 has to match the number of sessions built above, or the items per second come out
    // wrong.
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_MeetingPage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
