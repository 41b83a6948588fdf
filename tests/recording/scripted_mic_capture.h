#pragma once

#include "recording/mic_capture.h"
#include "recording/recording_exception.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

namespace mebrix::testing {

// A capture whose chunks the test hands in (push). Used where the stream's protocol is under test
// and the sound server would only add timing noise; the real microphone has its own tests.
class ScriptedMicCapture final : public recording::MicCapture {
public:
    using MicCapture::MicCapture;

    QCoro::Task<recording::MicStream> start(int sampleRate, std::optional<QString> deviceId) override
    {
        ++attempts;
        if (startDelay.count() > 0) {
            QPointer<ScriptedMicCapture> self(this);
            co_await QCoro::sleepFor(startDelay);
            if (!self)
                co_return recording::MicStream {};
        }
        if (failStart)
            throw recording::MicUnavailableException(QStringLiteral("scripted failure"));
        ++starts;
        lastDevice = deviceId;
        running = true;
        m_stream = std::make_unique<recording::ChunkStream>();
        co_return recording::MicStream { m_stream.get(), sampleRate };
    }
    QCoro::Task<> stop() override
    {
        running = false;
        ++stops;
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        running = false;
        disposed = true;
        co_return;
    }
    QCoro::Task<QList<recording::AudioInputDevice>> listDevices() override { co_return {}; }

    // Hands a chunk to the listener, as the recorder would from the event loop.
    void push(const QByteArray& pcm)
    {
        if (m_stream)
            m_stream->push(pcm);
    }
    void fail(const QString& reason)
    {
        if (m_stream)
            m_stream->fail(reason);
    }

    bool failStart = false;
    bool running = false;
    bool disposed = false;
    int attempts = 0;
    int starts = 0;
    std::chrono::milliseconds startDelay { 0 };
    int stops = 0;
    std::optional<QString> lastDevice;

private:
    std::unique_ptr<recording::ChunkStream> m_stream;
};

} // namespace mebrix::testing
