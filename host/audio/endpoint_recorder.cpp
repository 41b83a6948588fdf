/*
 * Runs a backend's capture routine on its own thread and passes the converted samples on. start()
 * resets the state, launches threadMain() and polls until the routine reports a running stream or
 * ends; stop() clears the keep-running flag, wakes the routine and joins. The atomic flags link
 * the two threads, and m_infoMutex guards the error and device strings.
 */
#include "host/audio/endpoint_recorder.h"

#include <chrono>

namespace mebrix::host::audio {

EndpointRecorder::EndpointRecorder(EndpointOptions options)
    : m_options(std::move(options))
{
}

EndpointRecorder::~EndpointRecorder()
{
    // Backends stop in their own destructor (their routine needs their members); this is the
    // last guard.
    m_keepRunning.store(false);
    if (m_thread.joinable())
        m_thread.join();
}

bool EndpointRecorder::start(std::int64_t startTime)
{
    // An earlier thread must be joined first: it may still append to m_track, and assigning over a
    // joinable std::thread terminates the program.
    stop();
    m_track = SampleTrack { startTime, {} };
    setError({});
    m_keepRunning.store(true);
    m_started.store(false);
    m_alive.store(true);
    m_thread = std::thread([this] { threadMain(); });
    using namespace std::chrono_literals;
    // Polls up to 3000 / 10 = 300 times, about 3 s; a routine that ends early clears m_keepRunning
    // and cuts the wait short.
    for (int step = 0; step < kStartWaitMs / 10; ++step) {
        if (m_started.load() || !m_keepRunning.load())
            break;
        std::this_thread::sleep_for(10ms);
    }
    return m_started.load();
}

void EndpointRecorder::stop()
{
    m_keepRunning.store(false);
    // Comes after the flag is cleared, so a woken routine sees false when it checks again.
    wake();
    if (m_thread.joinable())
        m_thread.join();
}

void EndpointRecorder::threadMain()
{
    captureRoutine();
    m_keepRunning.store(false);
    m_alive.store(false);
}

std::string EndpointRecorder::errorMessage() const
{
    const std::scoped_lock lock(m_infoMutex);
    return m_error;
}

std::string EndpointRecorder::deviceId() const
{
    const std::scoped_lock lock(m_infoMutex);
    return m_deviceId;
}

std::string EndpointRecorder::friendlyName() const
{
    const std::scoped_lock lock(m_infoMutex);
    return m_friendlyName;
}

std::string EndpointRecorder::outputKind() const
{
    const std::scoped_lock lock(m_infoMutex);
    return m_outputKind;
}

void EndpointRecorder::setError(std::string message)
{
    const std::scoped_lock lock(m_infoMutex);
    m_error = std::move(message);
}

void EndpointRecorder::setDevice(std::string id, std::string friendlyName, std::string outputKind)
{
    const std::scoped_lock lock(m_infoMutex);
    m_deviceId = std::move(id);
    m_friendlyName = std::move(friendlyName);
    m_outputKind = std::move(outputKind);
}

void EndpointRecorder::deliver(PacketConverter& converter, const void* data, std::size_t frames, int channels,
    SampleFormat format, bool silent, std::int64_t time)
{
    const auto out = converter.convert(data, frames, channels, format, silent, time);
    // An empty conversion result is dropped here, so the sink never gets a count of 0.
    if (out.samples.empty())
        return;
    if (m_sink)
        m_sink(out.samples.data(), out.samples.size(), out.time);
    else
        m_track.appendAligned(out.samples, out.time);
}

} // namespace mebrix::host::audio
