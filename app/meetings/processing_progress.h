#pragma once

#include <QJsonValue>
#include <chrono>
#include <optional>

namespace mebrix::meetings {

// How far the appliance got with processing a meeting's audio.
struct ProcessingProgress {
    std::chrono::milliseconds done { 0 };
    std::chrono::milliseconds total { 0 };

    // From {"done_seconds", "total_seconds"}; none when either is missing or not a number, or the
    // total is not positive.
    static std::optional<ProcessingProgress> tryFrom(const QJsonValue& value);

    // done / total clamped to 0..1; none when the total is below one millisecond.
    std::optional<double> fraction() const;

    friend bool operator==(const ProcessingProgress&, const ProcessingProgress&) = default;
};

} // namespace mebrix::meetings
