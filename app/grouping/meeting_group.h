#pragma once

#include "grouping/meeting_time_bucket.h"
#include "knowledge/project.h"
#include "meetings/meeting.h"

#include <QList>
#include <optional>

namespace mebrix::grouping {

// One heading of a meeting list with its meetings in display order: either a time bucket (of the
// creation time, or of the last activity) or a project (none for the meetings without project).
struct MeetingGroup {
    std::optional<knowledge::Project> project;
    QList<meetings::Meeting> meetings;
    std::optional<MeetingTimeBucket> bucket;
    bool activityBucket = false;

    // Stable identity for the screens: "time:today", "activity:older", "project:<id>",
    // "project:none".
    QString key() const;
};

} // namespace mebrix::grouping
