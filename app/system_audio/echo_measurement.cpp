#include "system_audio/echo_measurement.h"

#include "hybrid/echo_share.h"
#include "hybrid/gcc_phat.h"
#include "hybrid/signal_level.h"

namespace mebrix::system_audio {

namespace {

constexpr double kMinSystemLevel = 0.005;
// Beyond 4096 the correlation takes FFTs of 8192 and searches 0 to 256 ms: the echo's delay plus
// what the microphone's and the speakers' paths add beyond the time line's alignment.
constexpr int kMaxEchoLag = 4800;
constexpr double kMinPeakRatio = 20.0;

} // namespace

EchoMeasurement measureEcho(std::span<const std::int16_t> microphone, std::span<const std::int16_t> system)
{
    if (microphone.empty() || system.empty() || hybrid::signalLevel(system) < kMinSystemLevel)
        return {};
    const hybrid::GccResult r = hybrid::gccPhat(microphone, system, kMaxEchoLag, false);
    if (r.windowCount > 0 && r.peakRatio >= kMinPeakRatio)
        return { hybrid::echoShare(microphone, system, r.lag), r.lag };
    return { 0.0, std::nullopt };
}

} // namespace mebrix::system_audio
