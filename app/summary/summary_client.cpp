/*
 * Sends the summary requests to the appliance and turns the answers into records. Each public
 * method builds a complete DeviceRequest from the stored connection and timeout, then hands it to
 * a coroutine that sends it and parses the decoded JSON. Except for the model list, the call is
 * wrapped in guardSummaryRequest(). Answers lacking their essential content become exceptions for
 * runs and results, while catalogue and job pictures accept any JSON.
 */
#include "summary/summary_client.h"

#include "meetings/sessions_paths.h"
#include "summary/summary_exception.h"
#include "summary/summary_guard.h"
#include "summary/summary_request.h"
#include "transport/authorized_request.h"
#include "transport/path_segment.h"

namespace mebrix::summary {

using namespace Qt::StringLiterals;
using transport::DeviceRequest;

QString summarizePathFor(QStringView meetingId)
{
    return meetings::sessionPath(meetingId) + u"/summarize"_s;
}

QString summaryPathFor(QStringView meetingId)
{
    return meetings::sessionPath(meetingId) + u"/summary"_s;
}

QString sessionJobsPathFor(QStringView meetingId)
{
    return meetings::sessionPath(meetingId) + u"/jobs"_s;
}

QString jobRetryPathFor(QStringView jobId)
{
    // Jobs are addressed by their own id, not below a meeting. The id goes through pathSegment()
    // because it is inserted into the path as a single segment.
    return u"/api/v1/jobs/"_s + QString::fromLatin1(transport::pathSegment(jobId)) + u"/retry"_s;
}

namespace {

// Each operation is a free coroutine over a request that was filled before it started: nothing of
// the client is touched after the first suspension.

QCoro::Task<ModelCatalog> readCatalog(DeviceRequest request)
{
    try {
        auto call = transport::authorizedGet(std::move(request));
        const QJsonValue decoded = co_await std::move(call);
        co_return ModelCatalog::parse(decoded);
    } catch (...) {
        // Any failure, whether in transport or parsing, ends as the default catalogue: no models
        // and not reachable, so hasChoice() is false. Callers cannot tell this from a device that
        // really offers nothing.
        co_return ModelCatalog {};
    }
}

QCoro::Task<SummaryRunStart> startRun(DeviceRequest request)
{
    auto call = transport::authorizedPost(std::move(request));
    const QJsonValue decoded = co_await std::move(call);
    auto start = SummaryRunStart::tryFrom(decoded);
    // A reply that was received but yields no run start is raised as an error, so the caller never
    // gets a run without its data.
    if (!start)
        throw SummaryServerException::noRunId();
    co_return std::move(*start);
}

QCoro::Task<SummaryResult> readResult(DeviceRequest request)
{
    auto call = transport::authorizedGet(std::move(request));
    const QJsonValue decoded = co_await std::move(call);
    auto result = SummaryResult::tryFrom(decoded);
    // Same rule as for a run start: a reply that is not a usable result throws instead of
    // returning an empty summary.
    if (!result)
        throw SummaryServerException::noResult();
    co_return std::move(*result);
}

QCoro::Task<SessionJobs> readJobs(DeviceRequest request)
{
    auto call = transport::authorizedGet(std::move(request));
    const QJsonValue decoded = co_await std::move(call);
    // Needs no check, because parse() turns even a non-object into a known, empty picture.
    co_return SessionJobs::parse(decoded);
}

// Leaves the request's payload untouched and discards the decoded reply; finishing without an
// exception is the whole result.
QCoro::Task<> postNoBody(DeviceRequest request)
{
    auto call = transport::authorizedPost(std::move(request));
    co_await std::move(call);
}

QCoro::Task<QJsonValue> readJson(DeviceRequest request)
{
    auto call = transport::authorizedGet(std::move(request));
    co_return co_await std::move(call);
}

} // namespace

SummaryClient::SummaryClient(transport::PinnedConnection connection, std::chrono::milliseconds timeout)
    : m_connection(std::move(connection))
    , m_timeout(timeout)
{
}

QCoro::Task<ModelCatalog> SummaryClient::listModels() const
{
    // Needs no guard, since readCatalog() already catches everything.
    return readCatalog(DeviceRequest::to(m_connection, u"/api/v1/models"_s, m_timeout));
}

QCoro::Task<SummaryRunStart> SummaryClient::queueSummary(const QString& instructions,
    const std::optional<QString>& language, const std::optional<QString>& model, const QStringList& parts,
    const QString& meetingId, const QString& transcriptArtifactId) const
{
    // The values are given by position. Artifact id, language, model and instructions are all
    // strings, so a swapped pair would still compile. An absent language or model is passed as an
    // empty string.
    const SummaryRequest body { transcriptArtifactId, language.value_or(QString()), model.value_or(QString()),
        instructions, parts };
    DeviceRequest request = DeviceRequest::to(m_connection, summarizePathFor(meetingId), m_timeout);
    // The payload must be set before the request is moved into startRun(), which starts sending at
    // once.
    request.payload = body.toJson();
    return guardSummaryRequest(startRun(std::move(request)));
}

QCoro::Task<SummaryResult> SummaryClient::summary(const QString& meetingId) const
{
    DeviceRequest request = DeviceRequest::to(m_connection, summaryPathFor(meetingId), m_timeout);
    // No summary yet is an ordinary answer, not a fault worth flagging in the log.
    request.benignStatuses = { 404 };
    return guardSummaryRequest(readResult(std::move(request)));
}

QCoro::Task<SessionJobs> SummaryClient::sessionJobs(const QString& meetingId) const
{
    // This method is no coroutine itself: meetingId is read while the request is built, so the
    // caller's string need not outlive the call.
    return guardSummaryRequest(
        readJobs(DeviceRequest::to(m_connection, sessionJobsPathFor(meetingId), m_timeout)));
}

QCoro::Task<> SummaryClient::retryJob(const QString& jobId) const
{
    return guardSummaryRequest(
        postNoBody(DeviceRequest::to(m_connection, jobRetryPathFor(jobId), m_timeout)));
}

// Hands the decoded JSON on unparsed, so checking its shape is up to the caller.
QCoro::Task<QJsonValue> SummaryClient::failedJobs() const
{
    return guardSummaryRequest(
        readJson(DeviceRequest::to(m_connection, kFailedJobsPath.toString(), m_timeout)));
}

} // namespace mebrix::summary
