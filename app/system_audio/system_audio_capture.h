#pragma once

#include "embedding/method_channel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace mebrix::system_audio {

inline constexpr auto kHybridAudioChannel = "mebrix/hybrid_audio";

enum class OutputDeviceKind { headphones, speakers, unknown };

// "headphones", "speakers", "unknown"
QString outputDeviceKindName(OutputDeviceKind kind);

// One poll of the host's system audio.
struct SystemAudioChunk {
    std::vector<std::int16_t> samples; // 16 kHz mono
    std::vector<std::int64_t>
        marks; // pairs (offset into samples, capture time in 100 ns since the stream start)
    bool healthy = false;
    std::int64_t now = 0; // host time in 100 ns since the stream start
};

// The app's client of the host's system audio stream. Every channel failure is absorbed: a
// start that fails gives none, a take that fails gives the empty chunk.
class SystemAudioCapture final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemAudioCapture)
public:
    explicit SystemAudioCapture(embedding::Messenger& messenger, QObject* parent = nullptr);

    bool isActive() const { return m_active; }

    // The output device's kind when the host started the stream; none otherwise (also when
    // already active or starting, without asking the host). A stop, or dropping this object, while
    // the host starts ends in none, and the host's capture is stopped again.
    QCoro::Task<std::optional<OutputDeviceKind>> start();
    QCoro::Task<SystemAudioChunk> take();
    // Completes once the host's capture is stopped (also one a pending start brings up).
    QCoro::Task<> stop();
    QCoro::Task<OutputDeviceKind> outputKind();

    // The kind a host's word names (headphones, headset; speakers; anything else unknown).
    static OutputDeviceKind outputKindFrom(const std::optional<QString>& text);
    // The reply of "takeSystemAudio" read tolerantly.
    static SystemAudioChunk chunkFrom(const QVariant& reply);

Q_SIGNALS:
    // A start has its answer (and, when stopped meanwhile, has stopped the host again).
    void startSettled();

private:
    embedding::MethodChannel m_channel;
    bool m_active = false;
    bool m_starting = false;
    bool m_cancelled = false;
};

} // namespace mebrix::system_audio
