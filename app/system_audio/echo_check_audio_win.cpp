#include "system_audio/echo_check.h"

namespace mebrix::system_audio {

namespace {

// The check needs the output's loopback and the microphone on one clock; on Windows that is WASAPI
// work still to do. Until then the check says that it has no output to play through.
class UnavailableEchoCheckAudio final : public EchoCheckAudio {
public:
    QCoro::Task<EchoCheckTracks> playAndRecord(std::vector<std::int16_t>, std::optional<QString>) override
    {
        throw EchoCheckFailure(EchoCheckFailure::Kind::noOutput, "Auf diesem System nicht verfuegbar");
        co_return {};
    }
};

} // namespace

std::unique_ptr<EchoCheckAudio> createEchoCheckAudio()
{
    return std::make_unique<UnavailableEchoCheckAudio>();
}

} // namespace mebrix::system_audio
