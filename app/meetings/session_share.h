#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::meetings {

// A user a meeting is shared with.
struct SessionShare {
    QString userId;
    QString userName;

    // Both "user_id" and "username" must be strings.
    static std::optional<SessionShare> tryFrom(const QJsonValue& value);

    friend bool operator==(const SessionShare&, const SessionShare&) = default;
};

} // namespace mebrix::meetings
