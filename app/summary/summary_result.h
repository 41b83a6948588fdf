#pragma once

#include "summary/insight.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace mebrix::summary {

// The stored summary of a meeting.
struct SummaryResult {
    QString summary; // trimmed, empty when missing
    bool stale = false; // written from an older transcript
    QList<Insight> decisions;
    QList<Insight> tasks;

    // Requires an object whose "run_id" is a string.
    static std::optional<SummaryResult> tryFrom(const QJsonValue& decoded);

    bool hasSummary() const { return !summary.trimmed().isEmpty(); }
};

} // namespace mebrix::summary
