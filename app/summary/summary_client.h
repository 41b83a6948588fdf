#pragma once

#include "summary/model_catalog.h"
#include "summary/session_jobs.h"
#include "summary/summary_options.h"
#include "summary/summary_result.h"
#include "summary/summary_run_start.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QStringList>
#include <chrono>
#include <optional>

namespace mebrix::summary {

QString summarizePathFor(QStringView meetingId);
QString summaryPathFor(QStringView meetingId);
QString sessionJobsPathFor(QStringView meetingId);
QString jobRetryPathFor(QStringView jobId);
// The failed jobs of the whole device, for the administration.
inline constexpr QStringView kFailedJobsPath = u"/api/v1/jobs?state=failed&limit=100";

// Client of the appliance's models, summaries and jobs. Stateless: every operation copies what
// it needs before it starts, so a screen may drop the client while a request runs. Failures come
// as the SummaryException family; listModels never fails.
class SummaryClient {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout { 15000 };

    explicit SummaryClient(
        transport::PinnedConnection connection, std::chrono::milliseconds timeout = kDefaultTimeout);

    const transport::PinnedConnection& connection() const { return m_connection; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Any failure at all gives the empty catalogue (the device default is then the only choice).
    QCoro::Task<ModelCatalog> listModels() const;
    // Starts a run; `parts` empty means all parts. An answer without run id is a server failure.
    QCoro::Task<SummaryRunStart> queueSummary(const QString& instructions,
        const std::optional<QString>& language, const std::optional<QString>& model, const QStringList& parts,
        const QString& meetingId, const QString& transcriptArtifactId) const;
    // The same with the user's choices of the summary dialog.
    QCoro::Task<SummaryRunStart> queueSummary(const QString& meetingId, const QString& transcriptArtifactId,
        const SummaryOptions& options, const QStringList& parts = {}) const
    {
        return queueSummary(
            options.instructions, options.language, options.model, parts, meetingId, transcriptArtifactId);
    }
    // SummaryNotReadyException when the device has none yet.
    QCoro::Task<SummaryResult> summary(const QString& meetingId) const;
    QCoro::Task<SessionJobs> sessionJobs(const QString& meetingId) const;
    QCoro::Task<> retryJob(const QString& jobId) const;
    // The decoded answer of the failed-jobs list; the administration reads it with its own
    // job record (the array itself or under "jobs").
    QCoro::Task<QJsonValue> failedJobs() const;

private:
    transport::PinnedConnection m_connection;
    std::chrono::milliseconds m_timeout;
};

} // namespace mebrix::summary
