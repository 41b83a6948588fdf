// The pinned transport against curl on the same emulator in the same run:
//   - 200 authorized GETs (each a new TCP + TLS connection, as the client never reuses one),
//     against one curl process doing 200 fresh connections (Connection: close, no TLS session reuse);
//   - a 200 MB streamed download, against curl writing to /dev/null.
// Run: build/bench/transport/bench_transport  (MEBRIX_BENCH_DOWNLOAD_MB overrides the size)
#include "bench/support/curl_compare.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "transport/authorized_request.h"
#include "transport/pinned_http_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace mebrix::transport;
using mebrix::bench::IterationTimes;
using mebrix::testing::Emulator;
using mebrix::testing::run;

namespace {

constexpr int kGets = 200;
// Points at the emulator in main, set before the benchmarks run; the helpers below use it
// unchecked.
Emulator* emulator = nullptr;
QString curlPin; // sha256//<base64 SPKI digest>
// Filled by the benchmarks under fixed names, which main uses again to print the ratios.
IterationTimes secondsPerIteration;

// The size in bytes, with a megabyte as 1000 * 1000: the default of 200 gives 200000000. An unset,
// unreadable, zero or negative value falls back to the default. The 64-bit type keeps sizes such
// as 5000 MB from overflowing.
qint64 downloadBytes()
{
    bool ok = false;
    const qint64 mb = qEnvironmentVariableIntValue("MEBRIX_BENCH_DOWNLOAD_MB", &ok);
    return (ok && mb > 0 ? mb : 200) * 1000 * 1000;
}

QString baseUrl()
{
    return u"https://127.0.0.1:%1"_s.arg(emulator->port());
}

// Host, port and fingerprint come from the running emulator, so the client pins the certificate
// this very instance presents.
DeviceRequest healthRequest()
{
    DeviceRequest r;
    r.host = u"127.0.0.1"_s;
    r.port = emulator->port();
    r.pinnedFingerprint = emulator->fingerprint();
    r.path = u"/api/v1/health"_s;
    return r;
}

// Adds the shared pin and a limit of ten minutes, and reduces the outcome to success or failure.
// The call inside must be qualified, since the plain name finds this function first.
bool runCurl(const QStringList& arguments)
{
    return mebrix::bench::runCurl(curlPin, arguments, 600000).has_value();
}

// This process's CPU time and minor page faults (the emulator is a child and not counted): on a
// busy machine wall time mostly measures the neighbours, these two measure the client.
struct ProcessCost {
    double cpuSeconds = 0;
    double minorFaults = 0;

    static ProcessCost now()
    {
        rusage usage {};
        // The counters run from the start of the process and cover all its threads, so only the
        // difference between two snapshots says something about one transfer.
        getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        // User and system time are added, so time the kernel spends on this process's socket calls
        // counts as well.
        return { seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_minflt) };
    }
};

std::map<std::string, ProcessCost> costPerIteration;

void recordCost(benchmark::State& state, const char* name, const ProcessCost& before)
{
    const ProcessCost after = ProcessCost::now();
    // The first access under a name creates an entry of zeros.
    ProcessCost& cost = costPerIteration[name];
    cost.cpuSeconds += (after.cpuSeconds - before.cpuSeconds) / double(state.max_iterations);
    cost.minorFaults += (after.minorFaults - before.minorFaults) / double(state.max_iterations);
}

// Has to come after the loop, when the entry holds the share of every iteration.
void reportCost(benchmark::State& state, const char* name)
{
    const ProcessCost& cost = costPerIteration[name];
    state.counters["client_cpu_s"] = cost.cpuSeconds;
    state.counters["minor_faults"] = cost.minorFaults;
}

void BM_PinnedGets(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The requests go out one after another, each finished before the next starts, as curl
        // does with its list of URLs.
        for (int i = 0; i < kGets; ++i) {
            const QJsonValue v = run(authorizedGet(healthRequest()));
            benchmark::DoNotOptimize(v);
        }
        secondsPerIteration.record(state, "pinned_gets", double(t.nsecsElapsed()) / 1e9);
    }
    // The library divides this count by the measured time: three iterations of 0.5 s make 600
    // requests in 1.5 s, or 400 per second.
    state.counters["requests_per_s"]
        = benchmark::Counter(double(kGets) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_CurlGets(benchmark::State& state)
{
    // One process, 200 fresh connections: the server closes each, and TLS sessions are not resumed.
    QStringList arguments { u"--no-sessionid"_s, u"-H"_s, u"Connection: close"_s, u"-o"_s, u"/dev/null"_s };
    const QString url = baseUrl() + u"/api/v1/health"_s;
    // Starts at 1 because the list above already holds the first -o. curl matches outputs to URLs
    // in order, so 200 URLs need 200 of them; a URL without one would write its body to standard
    // output, which is collected in memory.
    for (int i = 1; i < kGets; ++i)
        arguments << u"-o"_s << u"/dev/null"_s;
    for (int i = 0; i < kGets; ++i)
        arguments << url;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The time includes starting the curl process, once for all 200 requests.
        if (!runCurl(arguments)) {
            state.SkipWithError("curl failed");
            return;
        }
        secondsPerIteration.record(state, "curl_gets", double(t.nsecsElapsed()) / 1e9);
    }
}

void BM_PinnedDownload(benchmark::State& state)
{
    const qint64 size = downloadBytes();
    for (auto _ : state) {
        // Taken before the timer starts, so reading the counters does not add to the wall time.
        const ProcessCost before = ProcessCost::now();
        QElapsedTimer t;
        t.start();
        // One coroutine for the whole transfer, the way the audio download consumes the stream.
        auto download = [size]() -> QCoro::Task<qint64> {
            auto client = createPinnedHttpClient(u"127.0.0.1"_s, emulator->fingerprint(), emulator->port(),
                std::nullopt, std::chrono::seconds(15));
            // The order is fixed by the protocol: connect, send the request, wait for the response
            // head, then read the body.
            co_await client->connect();
            client->send(client->newRequest("GET", u"/api/v1/test/blob?bytes=%1"_s.arg(size)));
            // One deadline for the head and all chunks together; it does not start again with each
            // chunk.
            const QDeadlineTimer deadline(std::chrono::seconds(300));
            co_await client->response(deadline);
            qint64 received = 0;
            // An empty optional marks the end of the body. Chunks are counted and dropped, so the
            // body is not gathered in memory here.
            while (auto chunk = co_await client->readChunk(deadline))
                received += chunk->size();
            co_return received;
        };
        // The coroutine reads size from the lambda object, not from its own frame, so download
        // must stay alive until run returns.
        const qint64 received = run(download());
        if (received != size) {
            state.SkipWithError("short download");
            return;
        }
        secondsPerIteration.record(state, "pinned_download", double(t.nsecsElapsed()) / 1e9);
        recordCost(state, "pinned_download", before);
    }
    state.SetBytesProcessed(size * state.iterations());
    reportCost(state, "pinned_download");
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this peak in KiB, so 204800 becomes 200. It is the highest value since the
    // process began, and benchmarks that ran earlier count towards it.
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
}

// Qt's own TLS socket reading as fast as it can, no HTTP layer: the floor for anything on QSslSocket.
void BM_QtSocketDownload(benchmark::State& state)
{
    const qint64 size = downloadBytes();
    for (auto _ : state) {
        const ProcessCost before = ProcessCost::now();
        QElapsedTimer t;
        t.start();
        QSslSocket socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        qint64 received = 0;
        QEventLoop loop;
        // The request can only be written once the handshake is done. It asks the server to close
        // the connection after the answer, and that close is what ends the event loop below.
        QObject::connect(&socket, &QSslSocket::encrypted, &socket, [&] {
            socket.write("GET /api/v1/test/blob?bytes=" + QByteArray::number(size)
                + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        });
        // Empties the socket at every signal and keeps only the length.
        QObject::connect(
            &socket, &QSslSocket::readyRead, &socket, [&] { received += socket.readAll().size(); });
        QObject::connect(&socket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
        socket.connectToHostEncrypted(u"127.0.0.1"_s, quint16(emulator->port()));
        loop.exec();
        // The count includes the response head, so it is larger than size after a full download;
        // only a smaller one proves that bytes are missing.
        if (received < size) {
            state.SkipWithError("short download");
            return;
        }
        secondsPerIteration.record(state, "qt_socket_download", double(t.nsecsElapsed()) / 1e9);
        recordCost(state, "qt_socket_download", before);
    }
    state.SetBytesProcessed(size * state.iterations());
    reportCost(state, "qt_socket_download");
}

// Records wall time only: curl is a child process, and RUSAGE_SELF would not show its CPU time or
// page faults.
void BM_CurlDownload(benchmark::State& state)
{
    const qint64 size = downloadBytes();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!runCurl({ u"-o"_s, u"/dev/null"_s, baseUrl() + u"/api/v1/test/blob?bytes=%1"_s.arg(size) })) {
            state.SkipWithError("curl failed");
            return;
        }
        secondsPerIteration.record(state, "curl_download", double(t.nsecsElapsed()) / 1e9);
    }
    state.SetBytesProcessed(size * state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A path already in the environment wins over the built-in default, and it has to be set
    // before the emulator starts.
    if (qEnvironmentVariableIsEmpty("MEBRIX_EMULATOR"))
        qputenv("MEBRIX_EMULATOR", MEBRIX_DEFAULT_EMULATOR);
    Emulator theEmulator;
    if (!theEmulator.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(theEmulator.error()));
        return 1;
    }
    emulator = &theEmulator;
    // Read once from the running server and used for every curl call; without it no comparison is
    // possible, so the run ends here.
    curlPin = mebrix::bench::spkiPin(quint16(theEmulator.port()));
    if (curlPin.isEmpty()) {
        std::fprintf(stderr, "could not read the emulator's public key\n");
        return 1;
    }

    // Fixed iteration counts keep the library from repeating such long cases until its timing
    // settles. Manual time leaves out whatever a benchmark does outside its own timer.
    benchmark::RegisterBenchmark("PinnedGets/200", BM_PinnedGets)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("CurlGets/200", BM_CurlGets)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("PinnedDownload", BM_PinnedDownload)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("QtSocketDownload", BM_QtSocketDownload)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("CurlDownload", BM_CurlDownload)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Prints nothing unless both sides were recorded, for instance when a filter left one out;
    // reading a missing name would throw. A ratio above 1 means the first one was slower: 1.5 s
    // against 1.2 s gives 1.25.
    auto ratio = [](const char* ours, const char* theirs) {
        if (!secondsPerIteration.has(ours) || !secondsPerIteration.has(theirs))
            return;
        std::printf("%-16s %8.3f s   %-16s %8.3f s   ratio %.2f\n", ours, secondsPerIteration[ours], theirs,
            secondsPerIteration[theirs], secondsPerIteration[ours] / secondsPerIteration[theirs]);
    };
    ratio("pinned_gets", "curl_gets");
    ratio("pinned_download", "curl_download");
    ratio("pinned_download", "qt_socket_download");
    // Checks with count first, because operator[] on this map would add a row of zeros for a
    // benchmark that did not run.
    if (costPerIteration.count("pinned_download") && costPerIteration.count("qt_socket_download")) {
        const ProcessCost& ours = costPerIteration["pinned_download"];
        const ProcessCost& theirs = costPerIteration["qt_socket_download"];
        std::printf("client cpu       %8.3f s   qt socket cpu    %8.3f s   ratio %.2f\n", ours.cpuSeconds,
            theirs.cpuSeconds, ours.cpuSeconds / theirs.cpuSeconds);
        // A divisor of at least 1 avoids dividing by zero when the plain socket caused no faults.
        std::printf("minor faults     %10.0f   qt socket faults %10.0f   ratio %.2f\n", ours.minorFaults,
            theirs.minorFaults, ours.minorFaults / std::max(1.0, theirs.minorFaults));
    }
    theEmulator.stop();
    return 0;
}
