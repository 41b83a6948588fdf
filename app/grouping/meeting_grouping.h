#pragma once

#include "grouping/meeting_group.h"
#include "knowledge/project.h"
#include "meetings/meeting.h"
#include "settings/setting_enums.h"

#include <QDateTime>
#include <QList>
#include <optional>

// Sorting and grouping of meeting lists for display. Pure functions: the current time comes in as
// an argument, calendar boundaries are those of the computer's local time zone.
namespace mebrix::grouping {

using settings::MeetingGrouping;
using settings::MeetingSortOrder;

// The last activity: the update time, or the creation time when there is none.
QDateTime activityTime(const meetings::Meeting& meeting);

// today: not before today's midnight (the future too); thisWeek: not before Monday's midnight;
// thisMonth: not before the first of the month; else older.
MeetingTimeBucket bucketFor(const QDateTime& time, const QDateTime& now);

// New lists sorted by creation time, or by activity time; newest first when `newest`.
QList<meetings::Meeting> sortedByTime(const QList<meetings::Meeting>& meetings, bool newest);
QList<meetings::Meeting> sortedByActivity(const QList<meetings::Meeting>& meetings, bool newest);
// byActivity sorts by activity, the others by creation time.
QList<meetings::Meeting> sortedFor(
    MeetingGrouping grouping, const QList<meetings::Meeting>& meetings, bool newest);

// The non-empty buckets in bucket order; each keeps the input order of its meetings.
QList<MeetingGroup> groupMeetingsByTime(const QList<meetings::Meeting>& meetings, const QDateTime& now);
QList<MeetingGroup> groupMeetingsByActivity(const QList<meetings::Meeting>& meetings, const QDateTime& now);
// One group per listed project that has meetings, by name (case-insensitive), then the meetings
// whose project is absent or unknown; input order within a group.
QList<MeetingGroup> groupMeetingsByProject(
    const QList<meetings::Meeting>& meetings, const QList<knowledge::Project>& projects);

// The groups of sortedFor(grouping, meetings, newest) by the grouping's own function.
QList<MeetingGroup> meetingSiblingGroups(MeetingGrouping grouping, const QList<meetings::Meeting>& meetings,
    bool newest, const QDateTime& now, const QList<knowledge::Project>& projects);

// The processing meetings in their order, then all others in theirs.
QList<meetings::Meeting> processingFirst(const QList<meetings::Meeting>& meetings);

// The project whose id is the meeting's non-empty project id, or none.
std::optional<knowledge::Project> projectForMeeting(
    const meetings::Meeting& meeting, const QList<knowledge::Project>& projects);

} // namespace mebrix::grouping
