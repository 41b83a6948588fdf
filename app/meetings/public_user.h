#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::meetings {

// The owner shown beside a meeting: a name and an optional avatar key.
struct PublicUser {
    QString name;
    std::optional<QString> avatar;

    static std::optional<PublicUser> tryFrom(const QJsonValue& value);

    friend bool operator==(const PublicUser&, const PublicUser&) = default;
};

} // namespace mebrix::meetings
