#include "system_audio/echo_measurement.h"

#include "hybrid/echo_share.h"
#include "hybrid/gcc_phat.h"
#include "hybrid/signal_level.h"

#include <algorithm>

namespace mebrix::system_audio {

namespace {

constexpr double kMinSystemLevel = 0.005;
// The echo's delay behind the system audio plus what the two streams' paths add beyond the time
// line's alignment, which differs from computer to computer and from start to start (by tens of
// milliseconds, either way, on a busy machine): from 250 ms before the system audio to 400 ms
// after it. The correlation's windows are then 512 ms long.
constexpr hybrid::LagRange kEchoLags { -4000, 6400 };
constexpr double kMinPeakRatio = 20.0;

} // namespace

EchoMeasurement measureEcho(std::span<const std::int16_t> microphone, std::span<const std::int16_t> system)
{
    if (microphone.empty() || system.empty() || hybrid::signalLevel(system) < kMinSystemLevel)
        return {};
    const hybrid::GccResult r = hybrid::gccPhat(microphone, system, kEchoLags, false);
    if (r.windowCount == 0 || r.peakRatio < kMinPeakRatio)
        return { 0.0, std::nullopt };
    // A microphone placed ahead of the system audio it echoes: the share over the shifted overlap.
    if (r.lag < 0)
        return { hybrid::echoShare(microphone,
                     system.subspan(std::min(system.size(), static_cast<std::size_t>(-r.lag))), 0),
            r.lag };
    return { hybrid::echoShare(microphone, system, r.lag), r.lag };
}

} // namespace mebrix::system_audio
