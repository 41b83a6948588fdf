#pragma once

#include <QJsonValue>
#include <chrono>
#include <optional>

namespace mebrix::meetings {

// Seconds (whole or fractional) as whole milliseconds; none unless a finite number whose
// milliseconds fit comfortably in 64 bits.
std::optional<std::chrono::milliseconds> secondsToMilliseconds(const QJsonValue& value);
// A number truncated towards zero and clamped to the range of int; none unless a number.
std::optional<int> truncatedInt(const QJsonValue& value);

} // namespace mebrix::meetings
