#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace mebrix::pairing {

// Who a token belongs to.
struct AuthIdentity {
    QString username;
    QStringList groups;
    QStringList rights;

    // "username" must be a non-empty text; "groups" and "rights" keep their text elements.
    static std::optional<AuthIdentity> tryFrom(const QJsonValue& value);
};

} // namespace mebrix::pairing
