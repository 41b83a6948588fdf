#pragma once

#include "meetings/meeting.h"

#include <QList>

namespace mebrix::meetings {

// The meetings of one list call and the appliance's total count.
struct MeetingPage {
    QList<Meeting> meetings;
    qint64 total = 0;

    // The page holds fewer meetings than exist.
    bool truncated() const { return meetings.size() < total; }
};

// {"sessions": [...], "total": n}; broken meetings are dropped, the total stays the appliance's.
MeetingPage parseMeetingPage(const QJsonValue& decoded);

} // namespace mebrix::meetings
