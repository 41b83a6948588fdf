#pragma once

#include "host/audio/endpoint_recorder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace mebrix::host::audio {

// What the computer plays, collected for the app to pull: one loopback capture at a time, its
// packets gathered under one mutex until the next take. Pending audio is bounded at 10 s; beyond
// that it is thrown away and counted, so an app that stops pulling costs no memory.
class SystemAudioStream {
public:
    static constexpr std::size_t kMaxPending = 160'000; // 10 s at 16 kHz
    static constexpr int kSampleRate = 16000;

    using RecorderFactory = std::function<std::unique_ptr<EndpointRecorder>()>;
    using Clock = std::function<std::int64_t()>;

    // Defaults: this platform's loopback recorder named "Systemton", the host clock.
    explicit SystemAudioStream(RecorderFactory factory = {}, Clock clock = {});
    ~SystemAudioStream();
    SystemAudioStream(const SystemAudioStream&) = delete;
    SystemAudioStream& operator=(const SystemAudioStream&) = delete;

    struct StartResult {
        bool ok = false;
        QString formFactor; // started: the output's kind word
        QString error; // not started: why (possibly empty)
    };
    StartResult start();

    struct Taken {
        QByteArray pcm; // little-endian int16
        QList<qint64> marks; // (offset, time) pairs
        bool healthy = false;
        qint64 total = 0;
        qint64 dropped = 0;
        qint64 now = 0;
    };
    Taken take();

    void stop();

    bool isRunning() const { return m_running.load(); }
    // Samples appended since the last start.
    std::int64_t total() const { return m_total.load(); }

    // The packet sink (capture thread): public so tests can feed packets without a device.
    void append(const std::int16_t* samples, std::size_t count, std::int64_t time);

private:
    RecorderFactory m_factory;
    Clock m_clock;
    std::unique_ptr<EndpointRecorder> m_capture;
    std::atomic<bool> m_running { false };
    std::atomic<std::int64_t> m_startTime { 0 };
    std::atomic<bool> m_everStarted { false };
    std::atomic<std::int64_t> m_total { 0 };
    std::atomic<std::int64_t> m_dropped { 0 };
    std::mutex m_mutex;
    std::vector<std::int16_t> m_pending;
    std::vector<std::int64_t> m_marks;
};

} // namespace mebrix::host::audio
