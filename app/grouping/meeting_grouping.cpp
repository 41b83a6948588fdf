/*
 * Sorts meeting lists and splits them into headed groups, by time bucket or by project. Sorting
 * and grouping are separate steps: the grouping functions keep the order they are given, so a
 * caller sorts first, as meetingSiblingGroups does. Creation time and activity time share the same
 * templates and differ in the key function passed in. The functions keep no state and return new
 * lists, leaving their input unchanged.
 */
#include "grouping/meeting_grouping.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace mebrix::grouping {

using knowledge::Project;
using meetings::Meeting;

namespace {

// The local midnights the buckets start at, as instants; computed once per call, not per meeting.
struct Boundaries {
    // All three are milliseconds since the epoch, so they compare directly with the meeting keys.
    // The week can start before the month or after it, but neither starts after today.
    qint64 today;
    qint64 week;
    qint64 month;

    explicit Boundaries(const QDateTime& now)
    {
        const QDate day = now.toLocalTime().date();
        // startOfDay copes with a midnight that a daylight-saving change skips.
        today = day.startOfDay().toMSecsSinceEpoch();
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, so this steps back to Monday:
        // Wednesday gives 1 - 3 = -2 days, Sunday gives -6, and Monday stays where it is.
        week = day.addDays(1 - day.dayOfWeek()).startOfDay().toMSecsSinceEpoch();
        month = QDate(day.year(), day.month(), 1).startOfDay().toMSecsSinceEpoch();
    }

    MeetingTimeBucket bucketOf(qint64 time) const
    {
        // The first match wins, so the order of the tests matters. On Thursday the 2nd the week
        // began in the previous month: a meeting from that Monday still counts as thisWeek, and
        // thisMonth stays empty because its start lies after the week's.
        if (time >= today)
            return MeetingTimeBucket::today;
        if (time >= week)
            return MeetingTimeBucket::thisWeek;
        if (time >= month)
            return MeetingTimeBucket::thisMonth;
        return MeetingTimeBucket::older;
    }
};

qint64 creationKey(const Meeting& meeting)
{
    return meeting.createdAt.toMSecsSinceEpoch();
}

qint64 activityKey(const Meeting& meeting)
{
    // Must follow the same rule as activityTime below, or a displayed activity time could disagree
    // with the sort order and the bucket.
    return meeting.updatedAt ? meeting.updatedAt->toMSecsSinceEpoch() : creationKey(meeting);
}

// Sorts on instants computed once per meeting (comparing local QDateTimes is far slower). Equal
// times keep their input order in both directions, so the result is the same on every run.
template <typename Key> QList<Meeting> sortedBy(const QList<Meeting>& meetings, bool newest, Key keyOf)
{
    // Pairs of time key and input position; the meetings themselves are not moved during the sort.
    std::vector<std::pair<qint64, qsizetype>> keys;
    keys.reserve(size_t(meetings.size()));
    for (qsizetype i = 0; i < meetings.size(); ++i)
        keys.emplace_back(keyOf(meetings.at(i)), i);
    std::sort(keys.begin(), keys.end(), [newest](const auto& a, const auto& b) {
        if (a.first != b.first)
            return newest ? a.first > b.first : a.first < b.first;
        // std::sort does not keep the order of equal elements, so the position decides. It is
        // compared upwards even for newest first: keys 5, 9, 5 at positions 0, 1, 2 come out as 1,
        // 0, 2.
        return a.second < b.second;
    });
    QList<Meeting> out;
    out.reserve(meetings.size());
    for (const auto& [key, index] : keys)
        out.append(meetings.at(index));
    return out;
}

template <typename Key>
QList<MeetingGroup> groupedByBucket(
    const QList<Meeting>& meetings, const QDateTime& now, bool activity, Key keyOf)
{
    const Boundaries boundaries(now);
    // Indexed by the enum's numeric value, so the values must run from 0 without gaps and
    // allMeetingTimeBuckets must list each of them. A new bucket missing from that array would be
    // written past its end.
    std::array<QList<Meeting>, allMeetingTimeBuckets.size()> buckets;
    for (const Meeting& meeting : meetings)
        buckets[size_t(boundaries.bucketOf(keyOf(meeting)))].append(meeting);
    QList<MeetingGroup> groups;
    for (MeetingTimeBucket bucket : allMeetingTimeBuckets) {
        // A non-const reference, so that the list can be moved into its group instead of copied.
        QList<Meeting>& inBucket = buckets[size_t(bucket)];
        if (!inBucket.isEmpty())
            groups.append(MeetingGroup { std::nullopt, std::move(inBucket), bucket, activity });
    }
    return groups;
}

} // namespace

QDateTime activityTime(const Meeting& meeting)
{
    return meeting.updatedAt ? *meeting.updatedAt : meeting.createdAt;
}

MeetingTimeBucket bucketFor(const QDateTime& time, const QDateTime& now)
{
    // Computes the boundaries anew on each call; for whole lists the grouping functions compute
    // them once.
    return Boundaries(now).bucketOf(time.toMSecsSinceEpoch());
}

QList<Meeting> sortedByTime(const QList<Meeting>& meetings, bool newest)
{
    return sortedBy(meetings, newest, creationKey);
}

QList<Meeting> sortedByActivity(const QList<Meeting>& meetings, bool newest)
{
    return sortedBy(meetings, newest, activityKey);
}

QList<Meeting> sortedFor(MeetingGrouping grouping, const QList<Meeting>& meetings, bool newest)
{
    return grouping == MeetingGrouping::byActivity ? sortedByActivity(meetings, newest)
                                                   : sortedByTime(meetings, newest);
}

QList<MeetingGroup> groupMeetingsByTime(const QList<Meeting>& meetings, const QDateTime& now)
{
    return groupedByBucket(meetings, now, false, creationKey);
}

QList<MeetingGroup> groupMeetingsByActivity(const QList<Meeting>& meetings, const QDateTime& now)
{
    return groupedByBucket(meetings, now, true, activityKey);
}

QList<MeetingGroup> groupMeetingsByProject(const QList<Meeting>& meetings, const QList<Project>& projects)
{
    QHash<QString, qsizetype> indexOf;
    indexOf.reserve(projects.size());
    // Runs backwards because insert overwrites: for the ids a, b, a the last write for a comes
    // from position 0.
    for (qsizetype i = projects.size() - 1; i >= 0; --i)
        indexOf.insert(projects.at(i).id, i); // a repeated id keeps its first project
    // Parallel to the project list. The entry of a repeated id stays empty and is dropped below.
    std::vector<QList<Meeting>> perProject(size_t(projects.size()));
    QList<Meeting> withoutProject;
    for (const Meeting& meeting : meetings) {
        // A meeting without a project id gets the end iterator directly, so the one test below
        // covers both a missing and an unknown project.
        const auto found = meeting.projectId ? indexOf.constFind(*meeting.projectId) : indexOf.cend();
        if (found == indexOf.cend())
            withoutProject.append(meeting);
        else
            perProject[size_t(found.value())].append(meeting);
    }
    // Lowercases each name once instead of in each comparison. The comparison goes by character
    // code and not by language rules, so "Ärzte" sorts after "Zoll".
    std::vector<std::pair<QString, qsizetype>> named;
    for (qsizetype i = 0; i < projects.size(); ++i) {
        if (!perProject[size_t(i)].isEmpty())
            named.emplace_back(projects.at(i).name.toLower(), i);
    }
    // Equal names keep the order of the project list.
    std::stable_sort(
        named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<MeetingGroup> groups;
    // One extra place for the group without a project, which is appended last regardless of names.
    groups.reserve(qsizetype(named.size()) + 1);
    for (const auto& [name, index] : named)
        groups.append(
            MeetingGroup { projects.at(index), std::move(perProject[size_t(index)]), std::nullopt, false });
    if (!withoutProject.isEmpty())
        groups.append(MeetingGroup { std::nullopt, std::move(withoutProject), std::nullopt, false });
    return groups;
}

QList<MeetingGroup> meetingSiblingGroups(MeetingGrouping grouping, const QList<Meeting>& meetings,
    bool newest, const QDateTime& now, const QList<Project>& projects)
{
    // The direction affects just the order inside the groups: buckets stay in their fixed order
    // and projects stay sorted by name even when the oldest meetings come first.
    const QList<Meeting> sorted = sortedFor(grouping, meetings, newest);
    switch (grouping) {
    case MeetingGrouping::byProject:
        return groupMeetingsByProject(sorted, projects);
    case MeetingGrouping::byActivity:
        return groupMeetingsByActivity(sorted, now);
    case MeetingGrouping::byTime:
        break;
    }
    return groupMeetingsByTime(sorted, now);
}

// Two passes over the input keep the relative order within both parts, which a plain sort on the
// flag would not guarantee.
QList<Meeting> processingFirst(const QList<Meeting>& meetings)
{
    QList<Meeting> out;
    out.reserve(meetings.size());
    for (const Meeting& meeting : meetings) {
        if (meeting.isProcessing())
            out.append(meeting);
    }
    for (const Meeting& meeting : meetings) {
        if (!meeting.isProcessing())
            out.append(meeting);
    }
    return out;
}

std::optional<Project> projectForMeeting(const Meeting& meeting, const QList<Project>& projects)
{
    if (!meeting.projectId || meeting.projectId->isEmpty())
        return std::nullopt;
    // Returns the first match, which agrees with groupMeetingsByProject when an id is repeated.
    for (const Project& project : projects) {
        if (project.id == *meeting.projectId)
            return project;
    }
    return std::nullopt;
}

} // namespace mebrix::grouping
