#pragma once

#include "summary/summary_job.h"

#include <QJsonValue>
#include <QList>
#include <optional>

namespace mebrix::summary {

// The answer of a summarize call: the new run and its jobs.
struct SummaryRunStart {
    QString runId;
    QList<SummaryJob> jobs;

    // None unless "run_id" is a string.
    static std::optional<SummaryRunStart> tryFrom(const QJsonValue& decoded);
};

} // namespace mebrix::summary
