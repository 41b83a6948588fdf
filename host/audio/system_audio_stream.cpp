/*
 * Gathers 16-bit packets from a recorder and hands them out in batches. start() resets the
 * counters and installs append() as the sink; append() queues samples and marks under m_mutex, and
 * take() drains both under the same mutex. stop() drops the recorder but leaves pending audio for
 * a last take(). start(), take() and stop() use m_capture without the lock, so they must not
 * overlap.
 */
#include "host/audio/system_audio_stream.h"

#include "host/audio/host_clock.h"

#include <QtEndian>

namespace mebrix::host::audio {

SystemAudioStream::SystemAudioStream(RecorderFactory factory, Clock clock)
    : m_factory(std::move(factory))
    , m_clock(std::move(clock))
{
    if (!m_factory)
        m_factory = [] { return createEndpointRecorder(EndpointOptions { "Systemton", true, false }); };
    if (!m_clock)
        m_clock = [] { return hostClock100ns(); };
}

SystemAudioStream::~SystemAudioStream()
{
    stop();
}

SystemAudioStream::StartResult SystemAudioStream::start()
{
    // Tests the recorder, not its health: a capture that ended by itself still needs stop() before
    // a new start.
    if (m_capture)
        return { false, {}, QStringLiteral("Der Systemton laeuft schon") };
    {
        const std::scoped_lock lock(m_mutex);
        m_pending.clear();
        m_marks.clear();
        m_total = 0;
        m_dropped = 0;
    }
    m_running = false;
    // Set before the sink exists, because append() subtracts it from each packet's time.
    m_startTime = m_clock();
    m_everStarted = true;
    m_capture = m_factory();
    if (!m_capture)
        return { false, {}, {} };
    m_capture->setPacketSink([this](const std::int16_t* samples, std::size_t count, std::int64_t time) {
        append(samples, count, time);
    });
    if (m_capture->start(m_startTime)) {
        m_running = true;
        return { true, QString::fromStdString(m_capture->outputKind()), {} };
    }
    // Copied first, since reset() destroys the recorder that holds the text.
    const QString error = QString::fromStdString(m_capture->errorMessage());
    m_capture.reset();
    return { false, {}, error };
}

void SystemAudioStream::append(const std::int16_t* samples, std::size_t count, std::int64_t time)
{
    const std::scoped_lock lock(m_mutex);
    // Checked before inserting, so the queue can pass the limit by one packet. m_dropped counts
    // these discards, not samples.
    if (m_pending.size() > kMaxPending) {
        m_pending.clear();
        m_marks.clear();
        ++m_dropped;
    }
    // The offset counts samples, not bytes: two packets of 160 get offsets 0 and 160.
    m_marks.push_back(static_cast<std::int64_t>(m_pending.size()));
    m_marks.push_back(time - m_startTime);
    m_pending.insert(m_pending.end(), samples, samples + count);
    m_total += static_cast<std::int64_t>(count);
}

SystemAudioStream::Taken SystemAudioStream::take()
{
    Taken taken;
    {
        const std::scoped_lock lock(m_mutex);
        if (!m_pending.empty()) { // an empty vector may hand out a null pointer
            taken.pcm.resize(static_cast<qsizetype>(m_pending.size() * 2));
            qToLittleEndian<std::int16_t>(
                m_pending.data(), static_cast<qsizetype>(m_pending.size()), taken.pcm.data());
        }
        taken.marks = QList<qint64>(m_marks.begin(), m_marks.end());
        // Keep the capacity: the buffer is reused and bounded anyway.
        m_pending.clear();
        m_marks.clear();
    }
    // A capture whose device failed has left its thread: no more audio will come, so the stream is
    // no longer healthy even though it was never stopped.
    taken.healthy = m_running.load() && m_capture && m_capture->isAlive();
    taken.total = m_total.load();
    taken.dropped = m_dropped.load();
    // Before the first start there is no zero point, so 0 is reported instead of the raw clock.
    taken.now = m_everStarted.load() ? std::max<std::int64_t>(0, m_clock() - m_startTime.load()) : 0;
    return taken;
}

void SystemAudioStream::stop()
{
    if (!m_capture)
        return;
    m_capture->stop();
    m_capture.reset();
    m_running = false;
}

} // namespace mebrix::host::audio
