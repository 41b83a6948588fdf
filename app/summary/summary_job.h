#pragma once

#include "summary/job_state.h"

#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::summary {

// One job of a summary run: it writes one part ("summary", "decisions" or "tasks").
struct SummaryJob {
    QString id; // may be empty for an entry of a "parts" object
    QString kind; // the part name
    QString runId; // empty when the device gave none
    JobState state = JobState::queued;
    std::optional<QString> errorCode; // trimmed, never blank

    // An element of a "jobs" array: "id" and "kind" strings and a known "state" are required.
    static std::optional<SummaryJob> tryFrom(const QJsonValue& value);
    // An entry of a "parts" object, whose key is the kind: a known "state" is required.
    static std::optional<SummaryJob> tryFromPart(const QString& kind, const QJsonValue& value);

    bool isBusy() const { return isBusyState(state); }
    // A failed job worth retrying: not one that fails the same way again (output limit of the
    // model, no transcript, an empty transcript).
    bool mayRetry() const;

    friend bool operator==(const SummaryJob&, const SummaryJob&) = default;
};

} // namespace mebrix::summary
