#pragma once

#include "transport/path_segment.h"

#include <QString>

namespace mebrix::meetings {

// "/api/v1/sessions"; every meeting path starts here (projects, summaries, export and audio share it).
inline constexpr QStringView kSessionsPath = u"/api/v1/sessions";

// "/api/v1/sessions/" + the meeting id as one encoded path segment.
inline QString sessionPath(QStringView meetingId)
{
    return kSessionsPath.toString() + u'/' + QString::fromLatin1(transport::pathSegment(meetingId));
}

} // namespace mebrix::meetings
