#include "host/audio/pulse/pulse_endpoint_recorder.h"

#include "host/audio/host_clock.h"
#include "host/audio/output_kind.h"

#include <pulse/pulseaudio.h>

#include <cstdio>
#include <cstring>

namespace mebrix::host::audio {

namespace {

constexpr int kStepUs = 100'000; // the loop looks at its flags at least this often
constexpr int kOpenTimeoutUs = 3'000'000;
constexpr int kFragmentUs = 20'000;
// A packet that arrives this much later than the stream's running count says follows a real gap.
constexpr std::int64_t kGapThreshold = 1'000'000; // 100 ms
// … and stays that late this long (a burst would have caught up by then).
constexpr std::int64_t kGapConfirm = 3'000'000; // 300 ms

std::string formatError(const char* text, int code)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s (0x%08X)", text, static_cast<unsigned>(code));
    return buffer;
}

std::optional<std::uint32_t> formFactorOfPort(int type)
{
    switch (type) {
    case PA_DEVICE_PORT_TYPE_HEADPHONES:
        return kHeadphones;
    case PA_DEVICE_PORT_TYPE_SPEAKER:
        return kSpeakers;
    case PA_DEVICE_PORT_TYPE_HEADSET:
    case PA_DEVICE_PORT_TYPE_HANDSFREE:
        return kHeadset;
    case PA_DEVICE_PORT_TYPE_HANDSET:
    case PA_DEVICE_PORT_TYPE_EARPIECE:
        return kHandset;
    case PA_DEVICE_PORT_TYPE_LINE:
        return kLineLevel;
    case PA_DEVICE_PORT_TYPE_SPDIF:
        return kSpdif;
    case PA_DEVICE_PORT_TYPE_HDMI:
    case PA_DEVICE_PORT_TYPE_TV:
        return kDigitalAudioDisplayDevice;
    case PA_DEVICE_PORT_TYPE_NETWORK:
        return kRemoteNetworkDevice;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint32_t> formFactorOfProperty(const char* value)
{
    if (value == nullptr)
        return std::nullopt;
    const std::string_view v(value);
    if (v == "headphone")
        return kHeadphones;
    if (v == "headset" || v == "hands-free")
        return kHeadset;
    if (v == "handset")
        return kHandset;
    if (v == "speaker" || v == "internal" || v == "hifi" || v == "portable" || v == "computer" || v == "car")
        return kSpeakers;
    if (v == "tv")
        return kDigitalAudioDisplayDevice;
    if (v == "microphone" || v == "webcam")
        return kMicrophone;
    return std::nullopt;
}

// The active port's type names the device best; the form-factor property is the fallback. Empty
// when neither says anything (a virtual sink, for example).
std::string kindOfSink(const pa_sink_info& info)
{
    std::optional<std::uint32_t> factor;
    if (info.active_port != nullptr)
        factor = formFactorOfPort(info.active_port->type);
    if (!factor)
        factor = formFactorOfProperty(pa_proplist_gets(info.proplist, PA_PROP_DEVICE_FORM_FACTOR));
    return factor ? outputKindWord(*factor) : std::string();
}

struct ServerNames {
    bool done = false;
    std::optional<std::string> sink;
    std::optional<std::string> source;
};

} // namespace

PulseEndpointRecorder::PulseEndpointRecorder(EndpointOptions options)
    : EndpointRecorder(std::move(options))
{
}

PulseEndpointRecorder::~PulseEndpointRecorder()
{
    stop();
}

void PulseEndpointRecorder::wake()
{
    const std::scoped_lock lock(m_loopMutex);
    if (m_loop != nullptr)
        pa_mainloop_wakeup(m_loop);
}

void PulseEndpointRecorder::fail(const char* what, int code)
{
    setError(formatError(what, code));
}

bool PulseEndpointRecorder::iterate(int timeoutUs)
{
    if (pa_mainloop_prepare(m_loop, timeoutUs) < 0)
        return false;
    if (pa_mainloop_poll(m_loop) < 0)
        return false;
    return pa_mainloop_dispatch(m_loop) >= 0;
}

bool PulseEndpointRecorder::connectContext()
{
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Mebrix");
    if (m_context == nullptr)
        return false;
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    const std::int64_t deadline = hostClock100ns() + kOpenTimeoutUs * 10LL;
    while (hostClock100ns() < deadline) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state) || !keepRunning())
            return false;
        if (!iterate(kStepUs))
            return false;
    }
    return false;
}

std::optional<std::string> PulseEndpointRecorder::defaultDeviceName()
{
    ServerNames names;
    pa_operation* op = pa_context_get_server_info(
        m_context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* out = static_cast<ServerNames*>(userdata);
            if (info != nullptr) {
                if (info->default_sink_name != nullptr)
                    out->sink = info->default_sink_name;
                if (info->default_source_name != nullptr)
                    out->source = info->default_source_name;
            }
            out->done = true;
        },
        &names);
    if (op == nullptr)
        return std::nullopt;
    while (!names.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (!iterate(kStepUs))
            break;
    }
    pa_operation_unref(op);
    const auto& name = options().loopback ? names.sink : names.source;
    if (!name || name->empty())
        return std::nullopt;
    return name;
}

std::optional<PulseEndpointRecorder::Device> PulseEndpointRecorder::lookUp(const std::string& name)
{
    struct Result {
        bool done = false;
        std::optional<Device> device;
    } result;
    pa_operation* op = nullptr;
    if (options().loopback) {
        op = pa_context_get_sink_info_by_name(
            m_context, name.c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                auto* out = static_cast<Result*>(userdata);
                if (eol != 0 || info == nullptr) {
                    out->done = true;
                    return;
                }
                Device device;
                device.name = info->name != nullptr ? info->name : "";
                device.description = info->description != nullptr ? info->description : "";
                device.kind = kindOfSink(*info);
                device.recordFrom = info->monitor_source_name != nullptr ? info->monitor_source_name : "";
                device.index = info->index;
                device.rate = static_cast<int>(info->sample_spec.rate);
                device.channels = info->sample_spec.channels;
                out->device = device;
            },
            &result);
    } else {
        op = pa_context_get_source_info_by_name(
            m_context, name.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                auto* out = static_cast<Result*>(userdata);
                if (eol != 0 || info == nullptr) {
                    out->done = true;
                    return;
                }
                Device device;
                device.name = info->name != nullptr ? info->name : "";
                device.description = info->description != nullptr ? info->description : "";
                device.recordFrom = device.name;
                device.index = info->index;
                device.rate = static_cast<int>(info->sample_spec.rate);
                device.channels = info->sample_spec.channels;
                out->device = device;
            },
            &result);
    }
    if (op == nullptr)
        return std::nullopt;
    while (!result.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (!iterate(kStepUs))
            break;
    }
    pa_operation_unref(op);
    if (result.device
        && (result.device->recordFrom.empty() || result.device->rate <= 0 || result.device->channels < 1))
        return std::nullopt;
    return result.device;
}

bool PulseEndpointRecorder::openStream(const Device& device)
{
    pa_sample_spec format {};
    format.format = PA_SAMPLE_FLOAT32NE;
    format.rate = static_cast<std::uint32_t>(device.rate);
    format.channels = static_cast<std::uint8_t>(device.channels);
    m_stream = pa_stream_new(m_context, options().name.c_str(), &format, nullptr);
    if (m_stream == nullptr)
        return false;
    m_streamReady = false;
    pa_stream_set_state_callback(
        m_stream,
        [](pa_stream* stream, void* userdata) {
            auto* self = static_cast<PulseEndpointRecorder*>(userdata);
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY)
                self->m_streamReady = true;
            else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
                self->m_failed = true;
        },
        this);
    pa_stream_set_read_callback(
        m_stream,
        [](pa_stream*, std::size_t, void* userdata) {
            static_cast<PulseEndpointRecorder*>(userdata)->readAvailable();
        },
        this);
    pa_buffer_attr attr {};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUs, &format));
    // Timing updates tell how long read data waited in the server (see packetTime).
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE
        | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    m_failed = false;
    if (pa_stream_connect_record(m_stream, device.recordFrom.c_str(), &attr, flags) < 0) {
        closeStream();
        return false;
    }
    const std::int64_t deadline = hostClock100ns() + kOpenTimeoutUs * 10LL;
    while (!m_streamReady && !m_failed && keepRunning() && hostClock100ns() < deadline) {
        if (!iterate(kStepUs))
            break;
    }
    if (!m_streamReady) {
        closeStream();
        m_failed = false;
        return false;
    }
    m_device = device;
    m_converter.emplace(device.rate);
    m_anchor.reset();
    m_lateSince.reset();
    m_framesRead = 0;
    return true;
}

void PulseEndpointRecorder::closeStream()
{
    if (m_stream == nullptr)
        return;
    // A stream we end ourselves is no failure.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_streamReady = false;
}

std::int64_t PulseEndpointRecorder::packetTime(std::size_t frames)
{
    const int rate = m_converter->inputRate();
    const auto framesTime = [rate](long long count) { return count * 10'000'000LL / rate; };
    const std::int64_t now = hostClock100ns();
    const std::int64_t observed = now - framesTime(static_cast<long long>(frames));
    if (!m_anchor)
        m_anchor = observed;
    const std::int64_t predicted = *m_anchor + framesTime(m_framesRead);
    const std::int64_t lateness = observed - predicted;
    if (lateness < 0) {
        // Data can arrive late, never early: keep the earliest possible anchor (follows clock drift).
        *m_anchor += lateness;
        m_lateSince.reset();
    } else if (lateness > kGapThreshold && lateness - waitedInServer(frames) > kGapThreshold) {
        // Late after a stall, the server usually catches up in a burst. Only lateness that lasts
        // is a real gap (a suspended device, lost data): then the stream moves on by it. Data
        // that was captured in time but waited in the server for a busy reader is no gap.
        if (!m_lateSince) {
            m_lateSince = now;
            m_minLateness = lateness;
        }
        m_minLateness = std::min(m_minLateness, lateness);
        if (now - *m_lateSince >= kGapConfirm) {
            *m_anchor += m_minLateness;
            m_lateSince.reset();
        }
    } else {
        m_lateSince.reset();
    }
    const std::int64_t time = *m_anchor + framesTime(m_framesRead);
    m_framesRead += static_cast<long long>(frames);
    return time;
}

std::int64_t PulseEndpointRecorder::waitedInServer(std::size_t frames) const
{
    // The stream's latency while this packet is still unread: how long ago its first sample was
    // captured. Beyond the packet's own length, that is the time it waited.
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &latency, &negative) < 0 || negative != 0)
        return 0;
    const auto age = static_cast<std::int64_t>(latency) * 10;
    const auto length = static_cast<std::int64_t>(frames) * 10'000'000LL / m_converter->inputRate();
    return std::max<std::int64_t>(0, age - length);
}

void PulseEndpointRecorder::readAvailable()
{
    if (m_stream == nullptr || !m_converter)
        return;
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(m_device->channels);
    while (pa_stream_readable_size(m_stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0) {
            m_failed = true;
            return;
        }
        if (bytes == 0)
            return;
        const std::size_t frames = bytes / frameBytes;
        if (frames > 0) {
            const std::int64_t time = packetTime(frames);
            // A hole (no data, but a length) is silence.
            deliver(
                *m_converter, data, frames, m_device->channels, SampleFormat::float32, data == nullptr, time);
        }
        pa_stream_drop(m_stream);
    }
}

void PulseEndpointRecorder::checkDefault()
{
    if (!m_device)
        return;
    // The device we read from is gone: the capture ends, like a removed device on any system.
    if (!lookUp(m_device->name)) {
        m_failed = true;
        return;
    }
    const auto name = defaultDeviceName();
    if (!name || *name == m_device->name)
        return;
    const auto next = lookUp(*name);
    if (!next)
        return;
    closeStream();
    if (!openStream(*next)) {
        m_failed = true;
        return;
    }
    setDevice(next->name, next->description, next->kind);
}

void PulseEndpointRecorder::captureRoutine()
{
    {
        const std::scoped_lock lock(m_loopMutex);
        m_loop = pa_mainloop_new();
    }
    m_failed = false;
    const bool loopback = options().loopback;
    std::optional<Device> device;
    if (m_loop == nullptr || !connectContext()) {
        fail("Geraeteliste nicht erreichbar",
            m_context != nullptr ? pa_context_errno(m_context) : PA_ERR_INTERNAL);
    } else if (const auto name = defaultDeviceName(); !name) {
        fail(loopback ? "Keine Standardausgabe" : "Kein Standardmikrofon", pa_context_errno(m_context));
    } else if (device = lookUp(*name); !device) {
        fail("Geraet nicht zu oeffnen", pa_context_errno(m_context));
    } else {
        setDevice(device->name, device->description, device->kind);
        pa_context_set_subscribe_callback(
            m_context,
            [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* userdata) {
                static_cast<PulseEndpointRecorder*>(userdata)->m_defaultMayHaveChanged = true;
            },
            this);
        const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER
            | (loopback ? PA_SUBSCRIPTION_MASK_SINK : PA_SUBSCRIPTION_MASK_SOURCE));
        if (pa_operation* op = pa_context_subscribe(m_context, mask, nullptr, nullptr))
            pa_operation_unref(op);
        if (!openStream(*device)) {
            fail("Aufnahme startet nicht", pa_context_errno(m_context));
        } else {
            markStarted();
            while (keepRunning() && !m_failed) {
                if (!iterate(kStepUs))
                    break;
                if (m_defaultMayHaveChanged) {
                    m_defaultMayHaveChanged = false;
                    checkDefault();
                }
            }
        }
    }
    closeStream();
    if (m_context != nullptr) {
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    const std::scoped_lock lock(m_loopMutex);
    if (m_loop != nullptr) {
        pa_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

std::string PulseEndpointRecorder::defaultSinkKind()
{
    // A short-lived connection of its own: the question comes from the main thread and must not
    // wait for a capture thread.
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr)
        return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Mebrix");
    std::string kind;
    const auto run = [&](auto&& done) {
        const std::int64_t deadline = hostClock100ns() + 20'000'000;
        while (!done() && hostClock100ns() < deadline) {
            if (pa_mainloop_prepare(loop, 10'000) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return done();
    };
    if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0
        && run([&] {
               return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))
                   || pa_context_get_state(context) == PA_CONTEXT_READY;
           })
        && pa_context_get_state(context) == PA_CONTEXT_READY) {
        struct Query {
            bool done = false;
            std::string kind;
        } query;
        pa_operation* op = pa_context_get_sink_info_by_name(
            context, "@DEFAULT_SINK@",
            [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                auto* out = static_cast<Query*>(userdata);
                if (eol != 0 || info == nullptr) {
                    out->done = true;
                    return;
                }
                out->kind = kindOfSink(*info);
            },
            &query);
        if (op != nullptr) {
            run([&] { return query.done; });
            pa_operation_unref(op);
        }
        kind = query.kind;
    }
    if (context != nullptr) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return kind;
}

std::unique_ptr<EndpointRecorder> createEndpointRecorder(EndpointOptions options)
{
    return std::make_unique<PulseEndpointRecorder>(std::move(options));
}

std::string defaultOutputKind()
{
    return PulseEndpointRecorder::defaultSinkKind();
}

} // namespace mebrix::host::audio
