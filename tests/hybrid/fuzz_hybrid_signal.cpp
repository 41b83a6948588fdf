// Arbitrary signals through delay search, echo share and mixer: no crash, no undefined behaviour, and
// results inside their ranges. The input is tiled up to several analysis windows so that short
// fuzz inputs reach the windowed code.

#include "hybrid/echo_share.h"
#include "hybrid/gcc_phat.h"
#include "hybrid/hybrid_mixer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace mebrix::hybrid;
    if (size < 8)
        return 0;
    std::uint16_t header[3];
    std::memcpy(header, data, sizeof header);
    data += sizeof header;
    size -= sizeof header;
    const int maxLag = static_cast<int>(header[0] % 9000) - 100;
    const std::size_t targetLength = header[1] % 12000;
    const std::size_t referenceLength = header[2] % 12000;
    const std::size_t sampleCount = size / 2;
    if (sampleCount == 0)
        return 0;
    auto tile = [&](std::size_t length, std::size_t offset) {
        std::vector<std::int16_t> out(length);
        for (std::size_t i = 0; i < length; ++i) {
            const std::size_t k = (i + offset) % sampleCount;
            out[i] = static_cast<std::int16_t>(data[2 * k] | (data[2 * k + 1] << 8));
        }
        return out;
    };
    const auto target = tile(targetLength, 0);
    const auto reference = tile(referenceLength, sampleCount / 2);

    const GccResult r = gccPhat(target, reference, maxLag, (header[0] & 1) != 0);
    if (r.lag < 0 || r.lag > std::max(maxLag, 0) || r.peakRatio < 0.0 || r.windowCount < 0)
        std::abort();
    // Both sides of zero: the lag stays inside the range (an empty result has lag 0).
    const LagRange lags { -static_cast<int>(header[1] % 9000), maxLag };
    const GccResult both = gccPhat(target, reference, lags, (header[0] & 1) != 0);
    if (both.windowCount > 0 && (both.lag < lags.from || both.lag > lags.to))
        std::abort();
    if (both.lag != 0 && both.windowCount == 0)
        std::abort();
    const double share = echoShare(target, reference, r.lag);
    if (!(share >= 0.0 && share <= 1.0))
        std::abort();
    if (const auto measured = measureEchoShare(target, reference);
        measured && !(*measured >= 0.0 && *measured <= 1.0))
        std::abort();

    HybridMixer mixer;
    mixer.jumpTo((header[1] & 1) ? HybridMode::mixed : HybridMode::micOnly);
    mixer.setMode((header[2] & 1) ? HybridMode::mixed : HybridMode::micOnly);
    for (std::size_t offset = 0; offset < target.size(); offset += 1600) {
        const auto chunk
            = std::span(target).subspan(offset, std::min<std::size_t>(1600, target.size() - offset));
        if (mixer.mix(chunk, reference).size() != chunk.size())
            std::abort();
    }
    return 0;
}
