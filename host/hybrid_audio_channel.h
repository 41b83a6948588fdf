#pragma once

#include "embedding/messenger.h"
#include "host/audio/system_audio_stream.h"

#include <functional>
#include <memory>

namespace mebrix::host {

// Serves "mebrix/hybrid_audio" on the host's end: the app pulls what the computer plays
// ("startSystemAudio", "takeSystemAudio", "stopSystemAudio") and asks for the kind of output
// device ("outputFormFactor"). The diagnostic run ("start", "stop", "isRecording") is not offered
// yet. Unregisters itself and stops the capture when destroyed.
class HybridAudioChannel final {
    Q_DISABLE_COPY_MOVE(HybridAudioChannel)
public:
    static QString name() { return QStringLiteral("mebrix/hybrid_audio"); }

    using OutputKind = std::function<std::string()>;

    // Defaults: this platform's loopback stream and default output.
    explicit HybridAudioChannel(embedding::Messenger& messenger,
        std::unique_ptr<audio::SystemAudioStream> stream = {}, OutputKind outputKind = {});
    ~HybridAudioChannel();

    embedding::MethodResult handle(const QString& method, const QVariant& arguments);

    audio::SystemAudioStream& stream() const { return *m_stream; }

private:
    embedding::Messenger& m_messenger;
    std::unique_ptr<audio::SystemAudioStream> m_stream;
    OutputKind m_outputKind;
};

} // namespace mebrix::host
