#include "system_audio/echo_check.h"

#include "hybrid/echo_share.h"
#include "hybrid/signal_level.h"
#include "system_audio/echo_measurement.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace mebrix::system_audio {

namespace {

// Below this the output track holds no sound worth measuring against (as the echo share's own gate).
constexpr double kMinOutputLevel = 0.005;
// Later starts of the microphone track searched for the echo: every 50 ms up to 150 ms, so that
// echoes up to about 200 ms are found.
constexpr std::size_t kEchoSearchStep = kEchoCheckRate / 20;
constexpr std::size_t kEchoSearchStarts = 3;

} // namespace

std::vector<std::int16_t> echoCheckSound()
{
    constexpr int samples = kEchoCheckRate * 3 / 2;
    constexpr int fade = kEchoCheckRate / 50; // 20 ms, so it starts and ends without a click
    std::vector<double> noise(samples);
    // A fixed generator: the same sound on every computer and in every run.
    std::uint32_t state = 0x2545F491u;
    double low1 = 0.0;
    double low2 = 0.0;
    double previous = 0.0;
    double high = 0.0;
    constexpr double lowFactor = 0.54; // one-pole low-pass near 3 kHz at 16 kHz, applied twice
    constexpr double highFactor = 0.927; // one-pole high-pass near 200 Hz
    for (double& value : noise) {
        state = state * 1664525u + 1013904223u;
        const double white = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        low1 += lowFactor * (white - low1);
        low2 += lowFactor * (low1 - low2);
        high = highFactor * (high + low2 - previous);
        previous = low2;
        value = high;
    }
    double energy = 0.0;
    for (const double value : noise)
        energy += value * value;
    const double scale = 0.1 / std::sqrt(energy / samples); // about -20 dBFS
    std::vector<std::int16_t> sound(samples);
    for (int i = 0; i < samples; ++i) {
        const double ramp
            = std::min({ 1.0, static_cast<double>(i) / fade, static_cast<double>(samples - 1 - i) / fade });
        sound[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::clamp(
            std::lround(noise[static_cast<std::size_t>(i)] * scale * ramp * 32767.0), -32767L, 32767L));
    }
    return sound;
}

EchoVerdict judgeEcho(const EchoCheckTracks& tracks)
{
    if (tracks.output.empty() || hybrid::signalLevel(tracks.output) < kMinOutputLevel)
        throw EchoCheckFailure(EchoCheckFailure::Kind::noOutput, "Die Ausgabe hat nichts abgespielt");
    // The delay estimation compares equal windows of both tracks, so it is sure of short delays
    // only; the microphone is searched again from a few later starts, and the clearest find wins.
    std::optional<double> share;
    std::size_t lag = 0;
    const std::span<const std::int16_t> microphone(tracks.microphone);
    for (std::size_t start = 0; start <= kEchoSearchStarts * kEchoSearchStep; start += kEchoSearchStep) {
        if (start >= microphone.size())
            break;
        const EchoMeasurement measured = measureEcho(microphone.subspan(start), tracks.output);
        if (measured.share && measured.lag && *measured.share > share.value_or(0.0)) {
            share = measured.share;
            lag = start + static_cast<std::size_t>(*measured.lag);
        }
    }
    if (!share)
        return {};
    // The share says how much of the microphone is echo; with the levels of both tracks over the
    // same stretch it gives the echo's gain against what was played: gain² = share · E(mic) / E(out).
    if (lag >= tracks.microphone.size())
        return {};
    const std::size_t overlap = std::min(tracks.microphone.size() - lag, tracks.output.size());
    const double microphoneLevel = hybrid::signalLevel(std::span(tracks.microphone).subspan(lag, overlap));
    const double outputLevel = hybrid::signalLevel(std::span(tracks.output).first(overlap));
    if (microphoneLevel <= 0.0 || outputLevel <= 0.0)
        return {};
    const double db = 10.0 * std::log10(*share) + 20.0 * std::log10(microphoneLevel / outputLevel);
    if (db < kFaintEchoDb)
        return {};
    EchoVerdict verdict;
    verdict.level = db < kClearEchoDb ? EchoVerdict::Level::faint : EchoVerdict::Level::clear;
    verdict.levelDb = db;
    verdict.delayMs = static_cast<double>(lag) * 1000.0 / kEchoCheckRate;
    return verdict;
}

} // namespace mebrix::system_audio
