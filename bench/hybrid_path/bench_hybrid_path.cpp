// CPU cost of the hybrid recording path per second of audio, next to the microphone-only path:
// the host's conversion of the loopback packets (48 kHz stereo float to 16 kHz, as the capture
// thread does it), the pending buffer, the poll over the channel, the time line, the echo windows,
// the mix and the hand-over of the mixed chunk. The microphone is a capture the benchmark feeds
// with 20 ms chunks; the sound server is left out (its work is the same in both paths).
// Counters: cpu_share = CPU seconds per second of audio (0.02 = 2 % of one core).
#include "host/audio/host_clock.h"
#include "host/audio/packet_converter.h"
#include "host/hybrid_audio_channel.h"
#include "recording/robust_mic_capture.h"
#include "system_audio/hybrid_mic_capture.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <random>
#include <thread>

using namespace mebrix;

namespace {

class FedMic final : public recording::MicCapture {
public:
    QCoro::Task<recording::MicStream> start(int, std::optional<QString>) override
    {
        stream = std::make_unique<recording::ChunkStream>();
        co_return recording::MicStream { stream.get(), 16000 };
    }
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> dispose() override { co_return; }
    QCoro::Task<QList<recording::AudioInputDevice>> listDevices() override
    {
        co_return QList<recording::AudioInputDevice> {};
    }
    std::unique_ptr<recording::ChunkStream> stream;
};

// A device that opens and then waits: the benchmark does the capture thread's work itself, in
// step with the microphone, so that both run on one clock.
class IdleRecorder final : public host::audio::EndpointRecorder {
public:
    IdleRecorder()
        : EndpointRecorder({ "Systemton", true, false })
    {
    }
    ~IdleRecorder() override { stop(); }

protected:
    void captureRoutine() override
    {
        markStarted();
        while (keepRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

constexpr int kChunk = 320; // 20 ms at 16 kHz
constexpr int kChunksPerSecond = 50;

// 20 ms of speech-like noise at 16 kHz as bytes, and the same far side at 48 kHz stereo float.
struct Signals {
    std::vector<QByteArray> mic;
    std::vector<std::vector<float>> far;
    Signals()
    {
        std::mt19937 random(7);
        std::normal_distribution<double> normal(0.0, 0.1);
        for (int c = 0; c < kChunksPerSecond; ++c) {
            QByteArray bytes(kChunk * 2, Qt::Uninitialized);
            for (int i = 0; i < kChunk; ++i)
                qToLittleEndian<std::int16_t>(
                    static_cast<std::int16_t>(std::clamp(normal(random), -1.0, 1.0) * 32767),
                    bytes.data() + 2 * i);
            mic.push_back(bytes);
            std::vector<float> packet(960 * 2);
            for (auto& v : packet)
                v = static_cast<float>(normal(random));
            far.push_back(packet);
        }
    }
};

const Signals& signalsOnce()
{
    static const Signals s;
    return s;
}

template <typename Feed> void runSeconds(benchmark::State& state, Feed&& feed)
{
    double cpu = 0;
    double audioSeconds = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        for (int c = 0; c < kChunksPerSecond; ++c)
            feed(c);
        cpu += processCpuSeconds() - before;
        audioSeconds += 1.0;
    }
    state.counters["cpu_share"] = benchmark::Counter(cpu / audioSeconds);
}

} // namespace

// The microphone alone: the robust capture hands each chunk on.
static void BM_MicrophoneOnly(benchmark::State& state)
{
    const Signals& s = signalsOnce();
    auto fed = std::make_unique<FedMic>();
    FedMic* mic = fed.get();
    recording::RobustMicCapture capture(std::move(fed), { [] { return qint64(0); }, false });
    const auto stream = QCoro::waitFor(capture.start(16000, std::nullopt));
    qint64 sent = 0;
    QObject::connect(stream.chunks, &recording::ChunkStream::chunk, stream.chunks,
        [&](const QByteArray& b) { sent += b.size(); });
    runSeconds(state, [&](int c) {
        mic->stream->push(s.mic[static_cast<std::size_t>(c)]);
        QCoreApplication::processEvents();
    });
    benchmark::DoNotOptimize(sent);
    QCoro::waitFor(capture.stop());
}
BENCHMARK(BM_MicrophoneOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The hybrid path: host conversion and buffer, poll, time line, echo windows, mix, hand-over.
static void BM_HybridPath(benchmark::State& state)
{
    const Signals& s = signalsOnce();
    embedding::Messenger hostEnd;
    embedding::Messenger appEnd;
    embedding::Messenger::link(hostEnd, appEnd);
    auto hostStream
        = std::make_unique<host::audio::SystemAudioStream>([] { return std::make_unique<IdleRecorder>(); });
    host::audio::SystemAudioStream* pending = hostStream.get();
    host::HybridAudioChannel channel(
        hostEnd, std::move(hostStream), [] { return std::string("Lautsprecher"); });
    host::audio::PacketConverter converter(48000);

    QTemporaryDir dir;
    auto fed = std::make_unique<FedMic>();
    FedMic* mic = fed.get();
    auto robust = std::make_unique<recording::RobustMicCapture>(
        std::move(fed), recording::RobustMicCapture::Timing { [] { return qint64(0); }, false });
    auto systemCapture = std::make_unique<system_audio::SystemAudioCapture>(appEnd);
    system_audio::HybridMicCapture capture(std::move(robust), std::move(systemCapture),
        std::make_unique<system_audio::IoHybridLog>(dir.path()),
        std::make_unique<system_audio::IoHybridProbe>(dir.path(), false));
    const auto stream = QCoro::waitFor(capture.start(16000, std::nullopt));
    if (!capture.systemAvailable())
        state.SkipWithError("system audio did not start");
    qint64 sent = 0;
    QObject::connect(stream.chunks, &recording::ChunkStream::chunk, stream.chunks,
        [&](const QByteArray& b) { sent += b.size(); });
    std::int64_t packetTime = host::audio::hostClock100ns();
    runSeconds(state, [&](int c) {
        // The capture thread's share: one 20 ms packet converted and appended.
        const auto& packet = s.far[static_cast<std::size_t>(c)];
        const auto out
            = converter.convert(packet.data(), 960, 2, host::audio::SampleFormat::float32, false, packetTime);
        pending->append(out.samples.data(), out.samples.size(), out.time);
        packetTime += 200'000;
        const qint64 before = sent;
        mic->stream->push(s.mic[static_cast<std::size_t>(c)]);
        while (sent == before)
            QCoreApplication::processEvents();
    });
    benchmark::DoNotOptimize(sent);
    QCoro::waitFor(capture.stop());
}
BENCHMARK(BM_HybridPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
