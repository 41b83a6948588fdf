#pragma once

#include <cstdint>
#include <span>

// The hybrid signal processing works on 16 kHz mono int16 samples and takes them as
// std::span<const std::int16_t>, so callers keep whatever container they have: a std::vector, or a
// QList<qint16> as std::span(list.constData(), list.size()) (qint16 is std::int16_t). Results that
// are sample lists come back as std::vector<std::int16_t>. No Qt types, no state except the mixer's.
namespace mebrix::hybrid {

// Sample values count as value / 32768, so full scale is 1.0.
inline constexpr double kSampleScale = 1.0 / 32768.0;

// Root mean square of the samples at full scale 1.0; 0 for an empty list.
double signalLevel(std::span<const std::int16_t> samples);

} // namespace mebrix::hybrid
