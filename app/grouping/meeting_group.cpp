/*
 * Builds the text keys by which screens recognise a group, from the bucket if there is one and
 * otherwise from the project.
 */
#include "grouping/meeting_group.h"

using namespace Qt::StringLiterals;

namespace mebrix::grouping {

QString bucketName(MeetingTimeBucket bucket)
{
    switch (bucket) {
    case MeetingTimeBucket::today:
        return u"today"_s;
    case MeetingTimeBucket::thisWeek:
        return u"thisWeek"_s;
    case MeetingTimeBucket::thisMonth:
        return u"thisMonth"_s;
    case MeetingTimeBucket::older:
        return u"older"_s;
    }
    // Reached just for a value outside the enum, which then counts as older.
    return u"older"_s;
}

QString MeetingGroup::key() const
{
    // The bucket is tested first, so a group that had both would be identified by its bucket.
    if (bucket)
        return (activityBucket ? u"activity:"_s : u"time:"_s) + bucketName(*bucket);
    return project ? u"project:"_s + project->id : u"project:none"_s;
}

} // namespace mebrix::grouping
