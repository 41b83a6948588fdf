#pragma once

#include "recording/mic_capture.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace mebrix::recording {

// Stands between a capture and the streaming client: every chunk goes to `sink` first (the local
// copy of the recording), then on to the client unchanged. The inner capture is not owned.
class TeeMicCapture final : public MicCapture {
    Q_OBJECT

public:
    using Sink = std::function<void(const QByteArray& pcm16)>;

    explicit TeeMicCapture(MicCapture* inner, QObject* parent = nullptr);
    ~TeeMicCapture() override;

    void setSink(Sink sink) { m_sink = std::move(sink); }
    MicCapture* inner() const { return m_inner; }

    QCoro::Task<MicStream> start(int sampleRate, std::optional<QString> deviceId) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> dispose() override;
    QCoro::Task<QList<AudioInputDevice>> listDevices() override;
    bool systemAudioStarted() const override;

private:
    void detach();

    QPointer<MicCapture> m_inner;
    Sink m_sink;
    std::unique_ptr<ChunkStream> m_outer;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace mebrix::recording
