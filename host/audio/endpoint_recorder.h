#pragma once

#include "host/audio/packet_converter.h"
#include "host/audio/sample_track.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace mebrix::host::audio {

// Receives every converted packet on the capture thread: 16 kHz mono samples and the capture time
// of the first one (host clock, 100 ns). Brings its own lock.
using PacketSink = std::function<void(const std::int16_t* samples, std::size_t count, std::int64_t time)>;

struct EndpointOptions {
    std::string name; // for logs and messages, e.g. "Systemton"
    bool loopback = true; // what the default output plays; otherwise the default microphone
    bool communications = false; // the communications role instead of the console role
};

// One capture of one audio endpoint on a capture thread of its own. The backend opens the device,
// reads its packets and hands them to convert(); this class owns the thread, the flags, the
// conversion and the delivery to the sink or the sample track.
class EndpointRecorder {
public:
    static constexpr int kStartWaitMs = 3000;

    explicit EndpointRecorder(EndpointOptions options);
    virtual ~EndpointRecorder();
    EndpointRecorder(const EndpointRecorder&) = delete;
    EndpointRecorder& operator=(const EndpointRecorder&) = delete;

    // Set before start().
    void setPacketSink(PacketSink sink) { m_sink = std::move(sink); }

    // Starts the capture thread; true when the device stream runs within 3 s. On false the
    // error message says why (possibly empty).
    bool start(std::int64_t startTime);
    // Asks the thread to end and waits until it has left. Safe to call more than once.
    void stop();

    bool isAlive() const { return m_alive.load(); }
    bool hasStarted() const { return m_started.load(); }
    const EndpointOptions& options() const { return m_options; }

    // Filled by the backend when the device was opened; read them after start() returned.
    std::string errorMessage() const;
    std::string deviceId() const;
    std::string friendlyName() const;
    std::string outputKind() const;

    // The aligned track (without a sink); read it only after stop().
    const SampleTrack& track() const { return m_track; }

protected:
    // Runs on the capture thread: opens the device, calls markStarted() once the stream runs,
    // then reads packets and passes them to deliver() until keepRunning() is false or the device
    // fails. Failures before markStarted() set the error message.
    virtual void captureRoutine() = 0;
    // Wakes the capture routine when it may be blocked waiting for the device.
    virtual void wake() { }

    bool keepRunning() const { return m_keepRunning.load(); }
    void markStarted() { m_started.store(true); }
    void setError(std::string message);
    void setDevice(std::string id, std::string friendlyName, std::string outputKind);

    // Converts one packet and hands it to the sink, or appends it to the track.
    void deliver(PacketConverter& converter, const void* data, std::size_t frames, int channels,
        SampleFormat format, bool silent, std::int64_t time);

private:
    void threadMain();

    EndpointOptions m_options;
    PacketSink m_sink;
    SampleTrack m_track;
    std::atomic<bool> m_keepRunning { false };
    std::atomic<bool> m_started { false };
    std::atomic<bool> m_alive { false };
    std::thread m_thread;
    mutable std::mutex m_infoMutex;
    std::string m_error;
    std::string m_deviceId;
    std::string m_friendlyName;
    std::string m_outputKind;
};

// The recorder of this platform's audio system.
std::unique_ptr<EndpointRecorder> createEndpointRecorder(EndpointOptions options);

// The kind word of the current default output device, empty when it cannot be read.
std::string defaultOutputKind();

} // namespace mebrix::host::audio
