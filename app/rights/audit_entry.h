#pragma once

#include "meetings/public_user.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::rights {

// One line of the rights audit log.
struct AuditEntry {
    std::optional<QDateTime> at;
    QString actorId; // empty when not a string
    std::optional<meetings::PublicUser> actor;
    QString action;
    std::optional<QString> actionText;
    std::optional<QString> target;
    std::optional<QString> targetLabel;
    std::optional<QString> detail; // any JSON value written as text

    // Needs a non-null "id" (not kept) and a string "action".
    static std::optional<AuditEntry> tryFrom(const QJsonValue& value);
};

} // namespace mebrix::rights
