#include "call_player.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>

namespace mebrix::testing {

namespace {

// Deep enough that a busy machine never lets either stream run dry, which would shift one of
// them for the rest of the run: with two busy processes on both cores, 300 ms still ran dry now
// and then (the echo's delay stepped by 3 to 5 ms within a run).
constexpr int kBufferMs = 2000;
constexpr int kStepMs = 10;
// Silence played before the tracks, long enough for both streams to play and to be compared; the
// skew is judged from the readings of its last half second.
constexpr int kLeadInMs = kBufferMs + 1500;
constexpr int kJudgedMs = 500;

} // namespace

CallPlayer::CallPlayer(const QString& speakerSink, const QString& microphoneFeed,
    std::vector<std::int16_t> speakers, std::vector<std::int16_t> microphone, int rate)
    : m_speakers(std::move(speakers))
    , m_microphone(std::move(microphone))
    , m_rate(rate)
{
    const pa_sample_spec format { PA_SAMPLE_S16LE, static_cast<uint32_t>(rate), 1 };
    pa_buffer_attr attr {};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(rate * 2 * kBufferMs / 1000);
    attr.prebuf = attr.tlength;
    attr.minreq = static_cast<uint32_t>(rate * 2 * kStepMs / 1000);
    int error = 0;
    const QByteArray speakerName = speakerSink.toUtf8();
    const QByteArray microphoneName = microphoneFeed.toUtf8();
    m_speakerStream = pa_simple_new(nullptr, "mebrix-test-call", PA_STREAM_PLAYBACK, speakerName.constData(),
        "far side", &format, nullptr, &attr, &error);
    if (m_speakerStream)
        m_microphoneStream = pa_simple_new(nullptr, "mebrix-test-call", PA_STREAM_PLAYBACK,
            microphoneName.constData(), "room", &format, nullptr, &attr, &error);
    if (!m_speakerStream || !m_microphoneStream) {
        m_error = QString::fromUtf8(pa_strerror(error));
        m_finished = true;
        return;
    }
    m_thread = std::thread([this] { play(); });
}

CallPlayer::~CallPlayer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_speakerStream)
        pa_simple_free(m_speakerStream);
    if (m_microphoneStream)
        pa_simple_free(m_microphoneStream);
}

double CallPlayer::bufferSeconds()
{
    return kBufferMs / 1000.0;
}

double CallPlayer::skewMs() const
{
    return skewNearMs(-1);
}

double CallPlayer::skewNearMs(double trackSeconds) const
{
    double sum = 0;
    int count = 0;
    for (const SkewReading& reading : m_skews) {
        if (trackSeconds < 0 || std::abs(reading.trackSeconds - trackSeconds) <= 1.0) {
            sum += reading.skewMs;
            ++count;
        }
    }
    if (count)
        return sum / count;
    return trackSeconds < 0 ? 0.0 : skewMs();
}

bool CallPlayer::leadIn()
{
    // Each stream starts once its buffer is full, and the sound server sizes a stream's buffer and
    // its sink's latency by what else the sink serves: on a busy server, two streams written in
    // lockstep started up to half a second apart, which no room does. The silence before the call
    // shows how far apart they play, and the stream that plays early waits that much.
    const auto step = static_cast<size_t>(m_rate * kStepMs / 1000);
    const std::vector<std::int16_t> silence(step, 0);
    std::vector<double> readings;
    int error = 0;
    for (int at = 0; at < kLeadInMs && !m_stop.load(); at += kStepMs) {
        if (pa_simple_write(m_speakerStream, silence.data(), step * 2, &error) < 0
            || pa_simple_write(m_microphoneStream, silence.data(), step * 2, &error) < 0)
            return false;
        if (at >= kLeadInMs - kJudgedMs)
            readings.push_back(static_cast<double>(pa_simple_get_latency(m_microphoneStream, &error))
                - static_cast<double>(pa_simple_get_latency(m_speakerStream, &error)));
    }
    if (readings.empty())
        return false;
    std::nth_element(readings.begin(), readings.begin() + readings.size() / 2, readings.end());
    const double skewMs = readings[readings.size() / 2] / 1000.0;
    m_corrected = skewMs;
    const auto wait = static_cast<size_t>(std::lround(std::abs(skewMs) * m_rate / 1000.0));
    if (wait == 0)
        return true;
    const std::vector<std::int16_t> pause(wait, 0);
    // A negative skew: the microphone's feed plays early.
    return pa_simple_write(skewMs < 0 ? m_microphoneStream : m_speakerStream, pause.data(), wait * 2, &error)
        >= 0;
}

void CallPlayer::play()
{
    const auto step = static_cast<size_t>(m_rate * kStepMs / 1000);
    const size_t length = std::min(m_speakers.size(), m_microphone.size());
    int error = 0;
    if (!leadIn()) {
        m_finished = true;
        return;
    }
    for (size_t at = 0; at < length && !m_stop.load(); at += step) {
        const size_t count = std::min(step, length - at);
        if (pa_simple_write(m_speakerStream, m_speakers.data() + at, count * 2, &error) < 0
            || pa_simple_write(m_microphoneStream, m_microphone.data() + at, count * 2, &error) < 0) {
            break;
        }
        m_written += static_cast<long long>(count);
        // Both have been written up to the same sample: the difference of their latencies is how
        // much later the microphone's copy plays. What was written last plays a buffer's length later.
        const auto skewUs = static_cast<double>(pa_simple_get_latency(m_microphoneStream, &error))
            - static_cast<double>(pa_simple_get_latency(m_speakerStream, &error));
        m_skews.push_back({ static_cast<double>(at) / m_rate - kBufferMs / 1000.0, skewUs / 1000.0 });
    }
    if (!m_stop.load()) {
        pa_simple_drain(m_speakerStream, &error);
        pa_simple_drain(m_microphoneStream, &error);
    }
    m_finished = true;
}

double CallPlayer::leadInSeconds()
{
    return kLeadInMs / 1000.0;
}

} // namespace mebrix::testing
