// The live recording path of the client, capture -> convert -> send, measured where it runs:
//   - Pcm16ToFloat32/1s: the conversion of one second of audio alone;
//   - Stream/5s: five seconds of audio handed in at the microphone's pace (20 ms chunks) to the
//     real RecordingSession (local WAV copy, float conversion, WebSocket over pinned TLS) against
//     the emulator. Counters: this process's CPU time per second of audio and its share of one
//     core, and the latency from a chunk leaving the capture to its frame arriving at the
//     emulator (median, 95th percentile, maximum; both clocks are this machine's wall clock);
//   - DrainAtStop/Ns: N seconds of backlog (handed in at once) behind a link the emulator reads at
//     384 kbit/s, then Stop: the time until the appliance took it all and the stop went through,
//     beside the drain limit the client allows for that backlog;
//   - BlackHole/10min: ten minutes of audio from a fast source (50 times real time) to a peer that
//     stops reading after five frames: the largest backlog the client holds and the growth of
//     this process's resident memory (both must stay near the backlog bound, not the audio).
// Run: build/bench/recording/bench_recording
#include "bench/support/resident_memory.h"
#include "recording/recording_client.h"
#include "recording/recording_contract.h"
#include "recording/recording_exception.h"
#include "recording/recording_session.h"
#include "recording/scripted_mic_capture.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace mebrix::recording;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using mebrix::testing::ScriptedMicCapture;

namespace {

Emulator* emulator = nullptr;

QByteArray tone(int index)
{
    QByteArray out(640, Qt::Uninitialized);
    for (int i = 0; i < 320; ++i) {
        const double t = (index * 320 + i) / 16000.0;
        qToLittleEndian<qint16>(
            qint16(std::lround(0.3 * 32767 * std::sin(2 * M_PI * 440 * t))), out.data() + 2 * i);
    }
    return out;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double wallNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

void BM_Pcm16ToFloat32(benchmark::State& state)
{
    QByteArray second;
    for (int i = 0; i < 50; ++i)
        second += tone(i);
    for (auto _ : state) {
        const QByteArray floats = pcm16ToFloat32(second);
        benchmark::DoNotOptimize(floats.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * second.size());
}

void BM_Stream(benchmark::State& state)
{
    constexpr int kChunks = 250; // 5 s
    std::vector<double> latencies;
    double cpuTotal = 0;
    double audioTotal = 0;
    for (auto _ : state) {
        emulator->control("POST", u"/recording/reset"_s, QJsonObject {});
        QTemporaryDir kept;
        auto deps = RecordingSession::Dependencies::defaults();
        deps.keptFolder = kept.path();
        auto capture = std::make_unique<ScriptedMicCapture>();
        ScriptedMicCapture* mic = capture.get();
        const mebrix::transport::PinnedConnection connection { emulator->host(), emulator->port(),
            std::nullopt, emulator->fingerprint(), emulator->tokenFor(u"anna.schmidt"_s) };
        RecordingSession session(connection, std::move(capture), deps);
        const auto started = run(session.start(u"de"_s, u"Benchmark"_s));
        if (started.outcome != RecordingStartOutcome::started) {
            state.SkipWithError("recording did not start");
            return;
        }
        std::vector<double> pushed;
        pushed.reserve(kChunks);
        const double cpuBefore = cpuSeconds();
        const double wallBefore = wallNow();
        QEventLoop loop;
        QTimer pace;
        pace.setTimerType(Qt::PreciseTimer);
        pace.setInterval(20);
        int index = 0;
        QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
            pushed.push_back(wallNow());
            mic->push(tone(index++));
            if (index == kChunks) {
                pace.stop();
                // Let the last frames leave.
                QTimer::singleShot(200, &loop, &QEventLoop::quit);
            }
        });
        pace.start();
        loop.exec();
        const double cpu = cpuSeconds() - cpuBefore;
        const double wall = wallNow() - wallBefore;
        cpuTotal += cpu;
        audioTotal += kChunks * 0.02;
        state.SetIterationTime(wall);
        const QString id = *started.meetingId;
        run(session.stop());
        const QJsonObject stored = emulator->control("GET", u"/recording/sessions/"_s + id).body.toObject();
        const QJsonArray arrivals = stored.value(u"arrivals"_s).toArray();
        for (int i = 0; i < std::min<int>(arrivals.size(), int(pushed.size())); ++i)
            latencies.push_back((arrivals.at(i).toDouble() - pushed[size_t(i)]) * 1000.0);
        if (arrivals.size() != kChunks)
            state.SkipWithError("not every frame arrived");
    }
    state.counters["cpu_ms_per_audio_s"] = cpuTotal / audioTotal * 1000.0;
    state.counters["cpu_share_pct"] = cpuTotal / audioTotal * 100.0;
    state.counters["latency_median_ms"] = percentile(latencies, 0.5);
    state.counters["latency_p95_ms"] = percentile(latencies, 0.95);
    state.counters["latency_max_ms"] = percentile(latencies, 1.0);
}

mebrix::transport::PinnedConnection connectionToEmulator()
{
    return { emulator->host(), emulator->port(), std::nullopt, emulator->fingerprint(),
        emulator->tokenFor(u"anna.schmidt"_s) };
}

void BM_DrainAtStop(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    double limitMs = 0;
    qint64 backlog = 0;
    int whole = 0;
    for (auto _ : state) {
        emulator->control("POST", u"/recording/reset"_s, QJsonObject {});
        emulator->control("POST", u"/recording/behaviour"_s, QJsonObject { { u"throttle_kbit"_s, 384 } });
        ScriptedMicCapture mic;
        RecordingClient client(&mic, connectionToEmulator());
        run(client.start(std::nullopt, u"de"_s, std::nullopt, u"Drain"_s));
        for (int i = 0; i < seconds * 50; ++i)
            mic.push(tone(i));
        backlog = client.pendingBytes();
        limitMs = double(client.drainLimitFor(backlog).count());
        const auto begin = std::chrono::steady_clock::now();
        run(client.stop());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        whole += client.delivery().whole() ? 1 : 0;
    }
    emulator->control("POST", u"/recording/behaviour"_s, QJsonObject {});
    state.counters["backlog_kb"] = double(backlog) / 1024.0;
    state.counters["drain_limit_ms"] = limitMs;
    state.counters["whole_runs"] = whole;
}

void BM_BlackHole(benchmark::State& state)
{
    constexpr int kChunks = 10 * 60 * 50; // 10 min of 20 ms chunks
    constexpr int kPerTick = 50; // 1 s of audio every 20 ms
    qint64 peakBacklog = 0;
    double rssGrowth = 0;
    int lost = 0;
    for (auto _ : state) {
        emulator->control("POST", u"/recording/reset"_s, QJsonObject {});
        emulator->control(
            "POST", u"/recording/behaviour"_s, QJsonObject { { u"black_hole_after_frames"_s, 5 } });
        ScriptedMicCapture mic;
        RecordingClient client(&mic, connectionToEmulator());
        run(client.start(std::nullopt, u"de"_s, std::nullopt, u"Schwarzes Loch"_s));
        const double rssBefore = mebrix::bench::residentMegabytes();
        double rssPeak = rssBefore;
        const auto begin = std::chrono::steady_clock::now();
        QEventLoop loop;
        QTimer source;
        source.setInterval(20);
        int index = 0;
        QObject::connect(&source, &QTimer::timeout, &loop, [&] {
            for (int i = 0; i < kPerTick && index < kChunks; ++i)
                mic.push(tone(index++));
            peakBacklog = std::max(peakBacklog, client.pendingBytes());
            rssPeak = std::max(rssPeak, mebrix::bench::residentMegabytes());
            if (index >= kChunks) {
                source.stop();
                loop.quit();
            }
        });
        source.start();
        loop.exec();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        rssGrowth = std::max(rssGrowth, rssPeak - rssBefore);
        lost += client.streamLost() ? 1 : 0;
        run(client.dispose());
    }
    emulator->control("POST", u"/recording/behaviour"_s, QJsonObject {});
    state.counters["peak_backlog_kb"] = double(peakBacklog) / 1024.0;
    state.counters["rss_growth_mb"] = rssGrowth;
    state.counters["streams_broken"] = lost;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("MEBRIX_EMULATOR"))
        qputenv("MEBRIX_EMULATOR", MEBRIX_DEFAULT_EMULATOR);
    Emulator theEmulator;
    if (!theEmulator.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(theEmulator.error()));
        return 1;
    }
    emulator = &theEmulator;
    benchmark::RegisterBenchmark("Pcm16ToFloat32/1s", BM_Pcm16ToFloat32)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Stream/5s", BM_Stream)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("DrainAtStop", BM_DrainAtStop)
        ->Arg(5)
        ->Arg(15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("BlackHole/10min", BM_BlackHole)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
