#pragma once

#include <QString>
#include <array>

namespace mebrix::grouping {

// How long ago something happened, in local calendar terms. The order is the display order.
enum class MeetingTimeBucket { today, thisWeek, thisMonth, older };

inline constexpr std::array allMeetingTimeBuckets { MeetingTimeBucket::today, MeetingTimeBucket::thisWeek,
    MeetingTimeBucket::thisMonth, MeetingTimeBucket::older };

// "today", "thisWeek", "thisMonth", "older"
QString bucketName(MeetingTimeBucket bucket);

} // namespace mebrix::grouping
