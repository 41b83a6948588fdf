#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <optional>

namespace mebrix::meetings {

// A time stamp of the appliance: an ISO-8601 date-time text. With "Z" or a numeric offset the
// instant stands; without a zone the wall-clock fields are UTC. Always returned in local time;
// none for anything else.
std::optional<QDateTime> parseServerTime(const QJsonValue& value);

} // namespace mebrix::meetings
