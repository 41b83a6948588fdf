/*
 * Sends the meeting operations to the appliance and decodes what comes back. Each public method
 * builds a DeviceRequest from the stored connection, a path and the timeout, and hands it to a
 * coroutine that awaits the transport and converts the JSON. Apart from authorizedGetJson, the
 * methods wrap that coroutine in guardMeetingRequest, which turns transport failures into meeting
 * exceptions. The two members are set in the constructor and only read afterwards.
 */
#include "meetings/sessions_client.h"

#include "meetings/meeting_exception.h"
#include "meetings/meeting_guard.h"
#include "meetings/parse_list.h"
#include "meetings/sessions_paths.h"
#include "transport/auth_exception.h"
#include "transport/authorized_request.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace mebrix::meetings {

using namespace Qt::StringLiterals;
using transport::DeviceRequest;

namespace {

QByteArray jsonText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A single-meeting answer has nothing to fall back on, so an unusable record is an error here,
// whereas in a list it is just dropped.
Meeting meetingOrThrow(const QJsonValue& decoded)
{
    auto meeting = Meeting::tryFrom(decoded);
    if (!meeting)
        throw MeetingException::notAMeeting();
    return std::move(*meeting);
}

// Each operation is a free coroutine over a request that was filled before it started: nothing of
// the client is touched after the first suspension.

QCoro::Task<MeetingPage> listMeetings(DeviceRequest request)
{
    auto call = transport::authorizedGet(std::move(request));
    const QJsonValue decoded = co_await std::move(call);
    co_return parseMeetingPage(decoded);
}

// Shared by get, rename and assignProject, which all expect one meeting as the answer. The
// parameters are taken by value so that they live in the coroutine frame while the request is
// suspended.
QCoro::Task<Meeting> readMeeting(QByteArray method, DeviceRequest request)
{
    auto call = transport::pinnedRequest(std::move(method), std::move(request));
    const QJsonValue decoded = co_await std::move(call);
    co_return meetingOrThrow(decoded);
}

QCoro::Task<Meeting> renameMeeting(DeviceRequest request, QString title)
{
    // The title is checked inside the coroutine, so a blank one fails the returned task like any
    // other error and passes through the guard unchanged, instead of being thrown out of the call
    // to rename.
    const auto normalized = SessionsClient::normalizedTitle(title);
    if (!normalized)
        throw MeetingException::emptyTitle();
    // The payload has to be set before the request is moved into readMeeting.
    request.payload = jsonText(QJsonObject { { u"title"_s, *normalized } });
    auto call = readMeeting("PATCH", std::move(request));
    co_return co_await std::move(call);
}

// For operations whose answer holds nothing of interest: the decoded value is discarded, but
// awaiting the call still lets its failure reach the caller.
QCoro::Task<> sendOnly(QByteArray method, DeviceRequest request)
{
    auto call = transport::pinnedRequest(std::move(method), std::move(request));
    co_await std::move(call);
}

QCoro::Task<QList<MeetingArtifact>> readArtifacts(DeviceRequest request)
{
    auto call = transport::authorizedGet(std::move(request));
    const QJsonValue decoded = co_await std::move(call);
    co_return parseArtifacts(decoded);
}

// The exception's status code decides: with 200 the transcript comes back empty, while with 502
// the exception is rethrown for the guard to map. JSON that decodes goes to
// parseTranscriptSegments.
QCoro::Task<QList<TranscriptFragment>> readTranscript(DeviceRequest request)
{
    try {
        auto call = transport::authorizedGet(std::move(request));
        const QJsonValue decoded = co_await std::move(call);
        co_return parseTranscriptSegments(decoded);
    } catch (const transport::AuthNotMebrixException& unreadable) {
        // A 2xx file that is not JSON (or not UTF-8): an empty transcript, not a failure.
        if (unreadable.statusCode() < 200 || unreadable.statusCode() > 299)
            throw;
    }
    co_return QList<TranscriptFragment> {};
}

// Entries that SessionShare rejects are left out, so the list can be shorter than the one the
// appliance sent.
QCoro::Task<QList<SessionShare>> readShares(DeviceRequest request)
{
    auto call = transport::authorizedGet(std::move(request));
    const QJsonValue decoded = co_await std::move(call);
    co_return parseList<SessionShare>(decoded, u"shares", &SessionShare::tryFrom);
}

} // namespace

SessionsClient::SessionsClient(transport::PinnedConnection connection, std::chrono::milliseconds timeout)
    : m_connection(std::move(connection))
    , m_timeout(timeout)
{
}

std::optional<QString> SessionsClient::normalizedTitle(const QString& title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Count characters, not UTF-16 units, so a cut never splits a surrogate pair.
    qsizetype end = 0;
    // A surrogate pair advances by two units but counts as one character, so 200 emoji of two
    // units each keep all 400 units. A high surrogate at the very end advances by one, which keeps
    // the index within the text.
    for (int characters = 0; end < trimmed.size() && characters < kMaxTitleLength; ++characters)
        end += trimmed.at(end).isHighSurrogate() && end + 1 < trimmed.size() ? 2 : 1;
    return trimmed.left(end);
}

QCoro::Task<MeetingPage> SessionsClient::list(int limit) const
{
    // A limit of 0 becomes 1 and 500 becomes 100, so out-of-range values are corrected instead of
    // reported.
    const int clamped = std::clamp(limit, 1, kMaxListLimit);
    // The offset is fixed at 0, so this reads only the first page; MeetingPage::truncated tells
    // the caller whether more meetings exist.
    const QString path = kSessionsPath.toString() + u"?limit="_s + QString::number(clamped)
        + u"&offset=0&sort_by=created_desc"_s;
    return guardMeetingRequest(listMeetings(DeviceRequest::to(m_connection, path, m_timeout)));
}

QCoro::Task<Meeting> SessionsClient::get(const QString& meetingId) const
{
    return guardMeetingRequest(
        readMeeting("GET", DeviceRequest::to(m_connection, sessionPath(meetingId), m_timeout)));
}

QCoro::Task<Meeting> SessionsClient::rename(const QString& meetingId, const QString& title) const
{
    return guardMeetingRequest(
        renameMeeting(DeviceRequest::to(m_connection, sessionPath(meetingId), m_timeout), title));
}

// Sends a PATCH to the same path as rename, but with only the project in its body, so the title is
// not part of the request.
QCoro::Task<Meeting> SessionsClient::assignProject(
    const QString& meetingId, const std::optional<QString>& projectId) const
{
    DeviceRequest request = DeviceRequest::to(m_connection, sessionPath(meetingId), m_timeout);
    // The appliance takes an empty text, not null, as "no project".
    request.payload = jsonText(QJsonObject { { u"project_id"_s, projectId.value_or(QString()) } });
    return guardMeetingRequest(readMeeting("PATCH", std::move(request)));
}

// The task carries no value: finishing without an exception is the sign of success.
QCoro::Task<> SessionsClient::deleteMeeting(const QString& meetingId) const
{
    return guardMeetingRequest(
        sendOnly("DELETE", DeviceRequest::to(m_connection, sessionPath(meetingId), m_timeout)));
}

QCoro::Task<QList<MeetingArtifact>> SessionsClient::artifacts(const QString& meetingId) const
{
    return guardMeetingRequest(
        readArtifacts(DeviceRequest::to(m_connection, sessionPath(meetingId) + u"/artifacts"_s, m_timeout)));
}

// Fetches the artifact's file itself, so the id should be that of a transcript, for instance one
// picked by latestOfType from the result of artifacts.
QCoro::Task<QList<TranscriptFragment>> SessionsClient::transcript(
    const QString& meetingId, const QString& artifactId) const
{
    return guardMeetingRequest(
        readTranscript(DeviceRequest::to(m_connection, downloadPathFor(meetingId, artifactId), m_timeout)));
}

QCoro::Task<QList<SessionShare>> SessionsClient::shares(const QString& meetingId) const
{
    return guardMeetingRequest(
        readShares(DeviceRequest::to(m_connection, sessionPath(meetingId) + u"/shares"_s, m_timeout)));
}

// Adding names the user by user name, while removeShare needs the user id; shares returns both for
// each entry.
QCoro::Task<> SessionsClient::addShare(const QString& meetingId, const QString& userName) const
{
    DeviceRequest request = DeviceRequest::to(m_connection, sessionPath(meetingId) + u"/shares"_s, m_timeout);
    request.payload = jsonText(QJsonObject { { u"username"_s, userName } });
    return guardMeetingRequest(sendOnly("POST", std::move(request)));
}

QCoro::Task<> SessionsClient::removeShare(const QString& meetingId, const QString& userId) const
{
    // The user id is encoded as one path segment because it becomes part of the address, unlike
    // the user name in addShare, which travels in the JSON body.
    const QString path
        = sessionPath(meetingId) + u"/shares/"_s + QString::fromLatin1(transport::pathSegment(userId));
    return guardMeetingRequest(sendOnly("DELETE", DeviceRequest::to(m_connection, path, m_timeout)));
}

// Callers get the transport's own exceptions and must handle those types. The path is passed on as
// given, so ids within it have to be encoded beforehand.
QCoro::Task<QJsonValue> SessionsClient::authorizedGetJson(const QString& path) const
{
    return transport::authorizedGet(DeviceRequest::to(m_connection, path, m_timeout));
}

} // namespace mebrix::meetings
