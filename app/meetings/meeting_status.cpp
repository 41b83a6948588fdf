/*
 * Converts between status values and their text codes through one shared table, searched from
 * either side.
 */
#include "meetings/meeting_status.h"

#include <array>
#include <utility>

namespace mebrix::meetings {

using namespace Qt::StringLiterals;

namespace {

// A status missing here reads and writes as unknown. Keep the size equal to the number of rows: a
// spare row would be zero-filled and pair created with an empty name.
constexpr std::array<std::pair<MeetingStatus, QLatin1StringView>, 6> kCodes { {
    { MeetingStatus::created, "created"_L1 },
    { MeetingStatus::scheduled, "scheduled"_L1 },
    { MeetingStatus::recording, "recording"_L1 },
    { MeetingStatus::processing, "processing"_L1 },
    { MeetingStatus::completed, "completed"_L1 },
    { MeetingStatus::archived, "archived"_L1 },
} };

} // namespace

MeetingStatus meetingStatusFromCode(const QJsonValue& code)
{
    if (!code.isString())
        return MeetingStatus::unknown;
    const QString text = code.toString();
    for (const auto& [status, name] : kCodes) {
        if (text == name)
            return status;
    }
    return MeetingStatus::unknown;
}

QString meetingStatusCode(MeetingStatus status)
{
    for (const auto& [known, name] : kCodes) {
        if (known == status)
            return name;
    }
    // The unknown status has no row, so it ends up here.
    return u"unknown"_s;
}

} // namespace mebrix::meetings
