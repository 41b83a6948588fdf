#pragma once

#include <QJsonValue>
#include <QString>

namespace mebrix::meetings {

// The life-cycle state of a meeting on the appliance.
enum class MeetingStatus { created, scheduled, recording, processing, completed, archived, unknown };

// Exact, case-sensitive match of "status"; anything else (a missing key too) is unknown.
MeetingStatus meetingStatusFromCode(const QJsonValue& code);
QString meetingStatusCode(MeetingStatus status);

} // namespace mebrix::meetings
