#pragma once

#include "summary/job_state.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace mebrix::rights {

// A failed job in the administration's list.
struct AdminJob {
    QString kind;
    summary::JobState state {};
    std::optional<QString> errorCode;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> finishedAt;
    std::optional<QString> ownerId;

    // Needs a string "id", a string "kind" and a known "state". Texts count when not blank (kept
    // trimmed); times are server times in local time.
    static std::optional<AdminJob> tryFrom(const QJsonValue& value);
    // The array itself, or the array under "jobs" of an object; failures dropped.
    static QList<AdminJob> parseList(const QJsonValue& value);
};

} // namespace mebrix::rights
