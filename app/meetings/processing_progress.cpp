/*
 * Reads the processed and total audio time and turns them into a ratio for display.
 */
#include "meetings/processing_progress.h"

#include "meetings/json_numbers.h"

#include <QJsonObject>
#include <algorithm>

namespace mebrix::meetings {

using namespace Qt::StringLiterals;

std::optional<ProcessingProgress> ProcessingProgress::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue totalSeconds = object.value("total_seconds"_L1);
    // The total is checked in seconds first, so zero, negative and non-numeric values end here
    // before any conversion.
    if (!totalSeconds.isDouble() || !(totalSeconds.toDouble() > 0.0))
        return std::nullopt;
    const auto done = secondsToMilliseconds(object.value("done_seconds"_L1));
    const auto total = secondsToMilliseconds(totalSeconds);
    if (!done || !total)
        return std::nullopt;
    return ProcessingProgress { *done, *total };
}

std::optional<double> ProcessingProgress::fraction() const
{
    // Guards the division, as a default-constructed value has a total of 0.
    if (total.count() < 1)
        return std::nullopt;
    const double ratio = static_cast<double>(done.count()) / static_cast<double>(total.count());
    // Done may exceed the total: 90 s of 60 s gives 1.5 and is reported as 1.0.
    return std::clamp(ratio, 0.0, 1.0);
}

} // namespace mebrix::meetings
