#pragma once

#include "meetings/meeting.h"
#include "meetings/meeting_artifact.h"
#include "meetings/meeting_page.h"
#include "meetings/session_share.h"
#include "meetings/transcript_fragment.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <chrono>

namespace mebrix::meetings {

// Client of the appliance's meetings ("/api/v1/sessions"). Stateless: every operation copies what
// it needs before it starts, so a screen may drop the client while a request runs. Failures come
// as the MeetingException family (except authorizedGetJson, which is unguarded).
class SessionsClient {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout { 15000 };
    static constexpr int kMaxListLimit = 100;
    static constexpr int kMaxTitleLength = 200;

    explicit SessionsClient(
        transport::PinnedConnection connection, std::chrono::milliseconds timeout = kDefaultTimeout);

    const transport::PinnedConnection& connection() const { return m_connection; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // The newest meetings first; the limit is clamped to 1..100.
    QCoro::Task<MeetingPage> list(int limit = kMaxListLimit) const;
    QCoro::Task<Meeting> get(const QString& meetingId) const;
    // The title trimmed and cut to 200 characters; a blank title fails before any request.
    QCoro::Task<Meeting> rename(const QString& meetingId, const QString& title) const;
    // None removes the meeting from its project.
    QCoro::Task<Meeting> assignProject(
        const QString& meetingId, const std::optional<QString>& projectId) const;
    QCoro::Task<> deleteMeeting(const QString& meetingId) const;
    QCoro::Task<QList<MeetingArtifact>> artifacts(const QString& meetingId) const;
    // A file that is not JSON gives an empty transcript.
    QCoro::Task<QList<TranscriptFragment>> transcript(
        const QString& meetingId, const QString& artifactId) const;
    QCoro::Task<QList<SessionShare>> shares(const QString& meetingId) const;
    QCoro::Task<> addShare(const QString& meetingId, const QString& userName) const;
    QCoro::Task<> removeShare(const QString& meetingId, const QString& userId) const;
    // Any appliance path (a query allowed), decoded, without the meeting guard.
    QCoro::Task<QJsonValue> authorizedGetJson(const QString& path) const;

    // What rename sends: trimmed, at most 200 characters (never half a character); none when blank.
    static std::optional<QString> normalizedTitle(const QString& title);

private:
    transport::PinnedConnection m_connection;
    std::chrono::milliseconds m_timeout;
};

} // namespace mebrix::meetings
