#include "system_audio/echo_measurement.h"

#include "hybrid/echo_share.h"
#include "hybrid/gcc_phat.h"
#include "hybrid/signal_level.h"

namespace mebrix::system_audio {

namespace {

constexpr double kMinSystemLevel = 0.005;
constexpr int kMaxEchoLag = 3200;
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
