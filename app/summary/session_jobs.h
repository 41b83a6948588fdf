#pragma once

#include "summary/job_state.h"
#include "summary/summary_job.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace mebrix::summary {

// The job picture of one meeting: its current run and the jobs of its parts.
struct SessionJobs {
    std::optional<QString> runId;
    std::optional<JobState> state;
    QList<SummaryJob> jobs;
    QMap<QString, SummaryJob> parts; // part name -> job; when present it wins over `jobs`
    bool known = false; // false only for the picture used before anything is known

    // From GET /api/v1/sessions/{id}/jobs. A non-object gives an empty picture that is known.
    static SessionJobs parse(const QJsonValue& decoded);
    // The empty picture before anything is known.
    static SessionJobs unknown() { return {}; }

    // The jobs of the current run (all jobs when there is no run id).
    QList<SummaryJob> current() const;
    // The job of a part: from the parts when there are any, else the first current job of that kind.
    std::optional<SummaryJob> jobOf(const QString& kind) const;
    bool hasDetail() const { return !parts.isEmpty() || !jobs.isEmpty(); }
    bool isBusy() const;

    friend bool operator==(const SessionJobs&, const SessionJobs&) = default;
};

} // namespace mebrix::summary
