#pragma once

#include "host/audio/endpoint_recorder.h"

#include <optional>
#include <string>

struct pa_context;
struct pa_mainloop;
struct pa_stream;
struct pa_sink_info;
struct pa_source_info;

namespace mebrix::host::audio {

// Records from a PulseAudio server (also PipeWire's Pulse server). Loopback reads the monitor
// source of the default sink and follows the default sink when the user switches to another one;
// when the sink it reads disappears, the capture ends (the owner sees the thread gone). The
// microphone is the default source. The device's own rate and channels are read as floats and
// converted here, so the server does no resampling of its own.
class PulseEndpointRecorder final : public EndpointRecorder {
public:
    explicit PulseEndpointRecorder(EndpointOptions options);
    ~PulseEndpointRecorder() override;

    // The kind word of the default sink ("Kopfhoerer", "Lautsprecher", …), empty when unknown.
    static std::string defaultSinkKind();

protected:
    void captureRoutine() override;
    void wake() override;

private:
    struct Device {
        std::string name; // sink or source name
        std::string description;
        std::string kind;
        std::string recordFrom; // the source to record (the monitor for a sink)
        std::uint32_t index = 0;
        int rate = 0;
        int channels = 0;
    };

    bool connectContext();
    std::optional<std::string> defaultDeviceName();
    std::optional<Device> lookUp(const std::string& name);
    bool openStream(const Device& device);
    void closeStream();
    void readAvailable();
    void checkDefault();
    bool iterate(int timeoutUs);
    std::int64_t packetTime(std::size_t frames);
    std::int64_t waitedInServer(std::size_t frames) const;
    void fail(const char* what, int code);

    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::optional<Device> m_device;
    std::optional<PacketConverter> m_converter;
    std::mutex m_loopMutex; // guards m_loop against wake() from other threads
    bool m_failed = false;
    bool m_defaultMayHaveChanged = false;
    bool m_streamReady = false;
    // Capture time of the stream's first frame and the frames read since, to give every packet a
    // steady time; moved on after a real gap (suspend, lost data), not after a late burst.
    std::optional<std::int64_t> m_anchor;
    long long m_framesRead = 0;
    std::optional<std::int64_t> m_lateSince;
    std::int64_t m_minLateness = 0;
};

} // namespace mebrix::host::audio
