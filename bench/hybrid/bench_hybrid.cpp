// Speed of the hybrid signal path: our FFT against FFTW, the 2 s echo measurement and the mixer on
// 100 ms chunks, as real-time factors (seconds of audio per second of CPU). Global operator new is
// replaced to count allocations per call.

#include "hybrid/echo_share.h"
#include "hybrid/fft.h"
#include "hybrid/hybrid_mixer.h"
#include "tests/hybrid/hybrid_signals.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Atomic because any thread may allocate. Relaxed order is enough, since only the total matters
// and no other data is published through it.
std::atomic<long long> g_allocations { 0 };

// malloc(0) may return null, which would look like a failure here, while operator new must return
// a non-null pointer even for size 0. One byte is requested instead.
void* countedAlloc(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at
// alignment 64 become (100 + 63) / 64 * 64 = 128.
void* countedAlignedAlloc(std::size_t size, std::align_val_t align)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const auto alignment = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

// The replacements below work as a set. Memory from each operator new here comes from malloc or
// aligned_alloc, so the matching operator delete has to end in free; replacing only some of them
// could mix two allocators.
void* operator new(std::size_t size)
{
    return countedAlloc(size);
}
void* operator new[](std::size_t size)
{
    return countedAlloc(size);
}
// This form reports failure by returning null and is noexcept, so the bad_alloc from countedAlloc
// has to be caught here; if it escaped, the program would terminate.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return countedAlignedAlloc(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return countedAlignedAlloc(size, align);
}
// free accepts memory from both malloc and aligned_alloc, so the sized and aligned forms below can
// ignore their extra arguments.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

namespace {

using namespace mebrix::hybrid;
using hybridtest::Samples;

constexpr double kSampleRate = 16000.0;

// Callers read `before` after their setup, so only allocations from then on count. kAvgIterations
// divides by the iteration count: 3,000 allocations over 1,000 iterations are reported as 3. The
// counter is global, so allocations of other threads in that time are included.
void reportAllocations(benchmark::State& state, long long before)
{
    state.counters["allocs_per_call"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_FftOurs(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const Fft fft(n);
    auto re = hybridtest::whiteNoise(n, 1.0, 1);
    auto im = hybridtest::whiteNoise(n, 1.0, 2);
    for (auto _ : state) {
        fft.transform(re, im);
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FftOurs)->RangeMultiplier(4)->Range(1024, 65536)->Arg(4096);

// FFTW's best plan for an in-place transform of interleaved complex values.
void BM_FftFftw(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    auto* data = fftw_alloc_complex(static_cast<std::size_t>(n));
    // FFTW_MEASURE runs trial transforms on the arrays and overwrites them, so planning has to
    // come before the input is filled in. It happens once, outside the timing.
    fftw_plan plan = fftw_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_MEASURE);
    hybridtest::Noise noise(3);
    for (int k = 0; k < n; ++k) {
        data[k][0] = noise.gaussian();
        data[k][1] = noise.gaussian();
    }
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    // The plan refers to the array, so it goes first. Memory from fftw_alloc_* must be returned
    // with fftw_free.
    fftw_destroy_plan(plan);
    fftw_free(data);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FftFftw)->RangeMultiplier(4)->Range(1024, 65536)->Arg(4096);

// FFTW on split real/imaginary arrays, the layout our FFT works on.
void BM_FftFftwSplit(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    auto* re = fftw_alloc_real(static_cast<std::size_t>(n));
    auto* im = fftw_alloc_real(static_cast<std::size_t>(n));
    // One dimension of n points with stride 1 for input and output.
    fftw_iodim dim { n, 1, 1 };
    // The 0 and nullptr mean no outer loop over several transforms. The split interface has no
    // sign argument: it computes the forward transform, and swapping the real and imaginary arrays
    // would give the backward one. Passing the same arrays as input and output makes it in place.
    fftw_plan plan = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_MEASURE);
    hybridtest::Noise noise(4);
    for (int k = 0; k < n; ++k) {
        re[k] = noise.gaussian();
        im[k] = noise.gaussian();
    }
    for (auto _ : state) {
        // Running a plan on arrays passed in requires the layout, alignment and in-place use it
        // was planned with; the arrays here are the planned ones.
        fftw_execute_split_dft(plan, re, im, re, im);
        benchmark::DoNotOptimize(re);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(re);
    fftw_free(im);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FftFftwSplit)->Arg(4096);

// A 2 s window as the hybrid capture measures it: speech-like system audio, its echo 30 ms later in
// a microphone with a local talker.
struct EchoWindow {
    Samples microphone;
    Samples system;
};

EchoWindow echoWindow()
{
    using namespace hybridtest;
    // 32,000 samples at 16 kHz are 2 s, and the delay of 480 samples is 30 ms. The arguments are
    // constants, so each benchmark that calls this works on the same window.
    const auto system = speechLike(32000, 0.3, 5);
    auto mic = plus(delayed(system, 480, 0.3), speechLike(32000, 0.2, 6));
    mic = plus(mic, whiteNoise(32000, 0.003, 7));
    return { toSamples(mic), toSamples(system) };
}

void BM_MeasureEchoShare(benchmark::State& state)
{
    const EchoWindow w = echoWindow();
    // Read after the window is built, so its allocations stay out of the count.
    const long long before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(measureEchoShare(w.microphone, w.system));
    reportAllocations(state, before);
    // The rate multiplies the seconds of audio per call by the iterations and divides by the time
    // taken. If one call on the 2 s window took 4 ms, the factor would be 2 / 0.004 = 500.
    state.counters["realtime_factor"]
        = benchmark::Counter(static_cast<double>(w.microphone.size()) / kSampleRate,
            benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MeasureEchoShare);

void BM_MixerMix(benchmark::State& state)
{
    const std::size_t chunk = 1600; // 100 ms
    const EchoWindow w = echoWindow();
    HybridMixer mixer;
    // The mode is set before the loop and the allocation count, so the switch is not part of the
    // measurement.
    mixer.jumpTo(HybridMode::mixed);
    std::size_t offset = 0;
    const long long before = g_allocations.load();
    for (auto _ : state) {
        const auto mic = std::span(w.microphone).subspan(offset, chunk);
        const auto system = std::span(w.system).subspan(offset, chunk);
        auto out = mixer.mix(mic, system);
        benchmark::DoNotOptimize(out.data());
        // The window holds exactly 20 chunks. After the one at offset 30,400 the offset wraps to
        // 0, so subspan never reaches past the end. A chunk size that does not divide 32,000 would
        // break this.
        offset = (offset + chunk) % w.microphone.size();
    }
    reportAllocations(state, before);
    state.counters["realtime_factor"]
        = benchmark::Counter(chunk / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixerMix);

void BM_MixerMixInto(benchmark::State& state)
{
    const std::size_t chunk = 1600;
    const EchoWindow w = echoWindow();
    HybridMixer mixer;
    mixer.jumpTo(HybridMode::mixed);
    // The output buffer is allocated once, before counting starts. Comparing allocs_per_call with
    // BM_MixerMix therefore shows what it costs to return a new result from each call.
    Samples out(chunk);
    std::size_t offset = 0;
    const long long before = g_allocations.load();
    for (auto _ : state) {
        mixer.mixInto(
            std::span(w.microphone).subspan(offset, chunk), std::span(w.system).subspan(offset, chunk), out);
        benchmark::DoNotOptimize(out.data());
        offset = (offset + chunk) % w.microphone.size();
    }
    reportAllocations(state, before);
    state.counters["realtime_factor"]
        = benchmark::Counter(chunk / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixerMixInto);

// What one recording second costs: ten 100 ms mixes and half a 2 s echo measurement, here as one 2 s
// window (20 mixes and one measurement). cpu_percent = share of one core at real time.
void BM_HybridPath2s(benchmark::State& state)
{
    const std::size_t chunk = 1600;
    const EchoWindow w = echoWindow();
    HybridMixer mixer;
    mixer.jumpTo(HybridMode::mixed);
    // One mixer serves all iterations, so whatever state it keeps carries over from one pass
    // through the window to the next.
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < w.microphone.size(); offset += chunk) {
            auto out = mixer.mix(
                std::span(w.microphone).subspan(offset, chunk), std::span(w.system).subspan(offset, chunk));
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::DoNotOptimize(measureEchoShare(w.microphone, w.system));
    }
    const double audioSeconds = static_cast<double>(w.microphone.size()) / kSampleRate;
    state.counters["realtime_factor"]
        = benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
    // kInvert turns the rate into time per iteration divided by audioSeconds / 100. With 2 s of
    // audio and 10 ms per iteration that is 0.010 / 0.02 = 0.5, so half a percent of one core.
    state.counters["cpu_percent"] = benchmark::Counter(
        audioSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HybridPath2s);

} // namespace

BENCHMARK_MAIN();
