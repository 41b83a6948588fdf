/*
 * Turns JSON numbers into durations and ints without overflow: an excessive duration is refused,
 * while an excessive int is clamped.
 */
#include "meetings/json_numbers.h"

#include <cmath>
#include <limits>

namespace mebrix::meetings {

std::optional<std::chrono::milliseconds> secondsToMilliseconds(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double millis = value.toDouble() * 1000.0;
    // Beyond about 285,000 years a duration is garbage, and llround would overflow.
    if (!std::isfinite(millis) || std::fabs(millis) > 9.0e15)
        return std::nullopt;
    // Rounds to the nearest millisecond: 2.7504 seconds become 2750.
    return std::chrono::milliseconds(std::llround(millis));
}

std::optional<int> truncatedInt(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = std::trunc(value.toDouble());
    if (std::isnan(number))
        return std::nullopt;
    // Clamping comes before the cast, since converting an out-of-range double is undefined. 3e9
    // gives 2147483647, infinities clamp as well, and -2.9 was already truncated to -2.
    if (number >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (number <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(number);
}

} // namespace mebrix::meetings
