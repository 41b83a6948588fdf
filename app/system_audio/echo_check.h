#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace mebrix::system_audio {

// The echo check of the microphone settings: a short known sound goes out of the default output
// while the chosen microphone and that output are recorded on one clock; how much of the sound
// the microphone hears, and how late, says whether a headset would help. Everything stays on
// this computer.

inline constexpr int kEchoCheckRate = 16000;

// The known sound: 1.5 s of soft noise (about -20 dBFS, 200 Hz to 3 kHz), the same every time.
std::vector<std::int16_t> echoCheckSound();

// What the check recorded, 16 kHz mono, sample i of both taken at the same moment.
struct EchoCheckTracks {
    std::vector<std::int16_t> microphone;
    std::vector<std::int16_t> output; // what the default output played
};

class EchoCheckFailure final : public std::runtime_error {
public:
    enum class Kind {
        noMicrophone, // none connected, or it cannot be opened
        noOutput, // no output device, or it played nothing
    };
    EchoCheckFailure(Kind kind, const std::string& detail)
        : std::runtime_error(detail)
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Plays and records for the check. Freeing it while a run is under way ends that run soon.
class EchoCheckAudio {
public:
    virtual ~EchoCheckAudio() = default;
    // Plays `sound` (16 kHz mono) through the default output and records `microphoneId` (none: the
    // system default) and the output at the same time, until the sound has died away. Throws
    // EchoCheckFailure.
    virtual QCoro::Task<EchoCheckTracks> playAndRecord(
        std::vector<std::int16_t> sound, std::optional<QString> microphoneId)
        = 0;
};

// The platform's player and recorder (the sound server on Linux).
std::unique_ptr<EchoCheckAudio> createEchoCheckAudio();

// Below kFaintEchoDb an echo is not audible in a recording; from kClearEchoDb on it is loud enough
// to be transcribed as a second voice when the far side of a call talks over the speakers.
inline constexpr double kFaintEchoDb = -40.0;
inline constexpr double kClearEchoDb = -25.0;

struct EchoVerdict {
    enum class Level { none, faint, clear };
    Level level = Level::none;
    // The echo's level against what was played, and its delay; set for faint and clear.
    std::optional<double> levelDb;
    std::optional<double> delayMs;
};

// Judges a recording of the check (echoes up to about 200 ms late are found). Throws EchoCheckFailure
// (noOutput) when the output track is silent: then nothing was played and nothing can be said.
EchoVerdict judgeEcho(const EchoCheckTracks& tracks);

} // namespace mebrix::system_audio
