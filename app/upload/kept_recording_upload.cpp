/*
 * Uploads a locally kept recording and decides what becomes of the copy. uploadKeptRecording
 * claims the copy, asks keptUploadTargetFor which meeting should take it, hands the transfer to
 * runAudioUpload, and then compares the meeting's audio with the recording's length. The claim
 * lives until the coroutine ends, so the copy is removed or marked while it is still held.
 */
#include "upload/kept_recording_upload.h"

#include "meetings/meeting_artifact.h"
#include "meetings/meeting_exception.h"
#include "meetings/sessions_client.h"
#include "recording/session_client.h"
#include "transport/fingerprint.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace mebrix::upload {

Q_LOGGING_CATEGORY(lcKeptUpload, "mebrix.upload.kept", QtInfoMsg)

QCoro::Task<KeptUploadTarget> keptUploadTargetFor(transport::PinnedConnection connection, QString meetingId)
{
    const meetings::SessionsClient client(std::move(connection));
    try {
        auto asking = client.artifacts(meetingId);
        const QList<meetings::MeetingArtifact> artifacts = co_await std::move(asking);
        // Only a meeting without audio is reused. Exceptions other than the not-found one pass
        // through to the caller.
        co_return meetings::latestOfType(artifacts, u"audio"_s) ? KeptUploadTarget::newMeeting
                                                                : KeptUploadTarget::ownMeeting;
    } catch (const meetings::MeetingNotFoundException&) {
        co_return KeptUploadTarget::newMeeting;
    }
}

QCoro::Task<UploadOutcome> uploadKeptRecording(transport::PinnedConnection connection, QWidget* context,
    recording::KeptRecording recording, recording::KeptRecordings store, UploadFlowOptions options)
{
    // The widget may be destroyed while a co_await is pending; the guarded pointer then reads null
    // and no notice is shown.
    QPointer<QWidget> screen = context;
    // Another account's copy, or one recorded on another appliance, never goes up here; nor one
    // that another instance is writing or uploading.
    std::unique_ptr<recording::KeptRecordingClaim> claim;
    // If either comparison fails, claim() is not called, and the null claim takes the refusal path
    // below.
    if (recording.owner == store.owner()
        && transport::normalizeFingerprint(connection.fingerprint) == store.owner().appliance)
        claim = store.claim(recording);
    if (!claim) {
        qCWarning(lcKeptUpload) << "Lokale Aufnahme nicht verfuegbar:" << recording.path;
        if (screen) {
            auto showing = showUploadFailure(screen, UploadFailure::other);
            co_await std::move(showing);
        }
        co_return UploadOutcome { std::nullopt, UploadFailure::other };
    }
    // From here on the meeting ID, start time, path and duration come from the claimed record, not
    // from the caller's argument.
    recording = claim->recording();
    // Stays empty when the appliance could not be asked; the flow then stops without uploading and
    // leaves the copy untouched.
    std::optional<KeptUploadTarget> target;
    try {
        auto asking = keptUploadTargetFor(connection, recording.meetingId);
        target = co_await std::move(asking);
    } catch (const std::exception& e) {
        qCWarning(lcKeptUpload) << "Meeting der Aufnahme nicht abgefragt:" << e.what();
    }
    if (!target) {
        if (screen) {
            auto showing = showUploadFailure(screen, UploadFailure::other);
            co_await std::move(showing);
        }
        co_return UploadOutcome { std::nullopt, UploadFailure::other };
    }

    const QString title = recording::defaultSessionTitle(recording.startedAt);
    if (*target == KeptUploadTarget::ownMeeting)
        options.intoMeeting = recording.meetingId;
    options.title = title;
    options.displayName = title;
    auto uploading = runAudioUpload(connection, screen, recording.path, std::nullopt, std::move(options));
    const UploadOutcome outcome = co_await std::move(uploading);
    if (outcome.succeeded()) {
        // A 2xx says the appliance took the file, not that its audio is whole: the copy goes only
        // once the meeting's audio covers it, now or at a later sweep.
        const QString into = *outcome.meetingId;
        // Stays false when the query fails or finds no audio, so in doubt the copy is kept and
        // only marked with the meeting it went into.
        bool covered = false;
        try {
            const meetings::SessionsClient client(connection);
            auto asking = client.artifacts(into);
            const auto artifacts = co_await std::move(asking);
            const auto audio = meetings::latestOfType(artifacts, meetings::kAudioArtifact);
            covered = audio && recording::KeptRecordings::covers(audio->duration(), recording.duration());
        } catch (const std::exception& e) {
            qCWarning(lcKeptUpload) << "Ton des Meetings nach dem Upload nicht abgefragt:" << e.what();
        }
        if (covered) {
            if (!claim->remove())
                qCWarning(lcKeptUpload)
                    << "Lokale Aufnahme nach dem Upload nicht geloescht:" << recording.path;
        } else if (!claim->markUploaded(into)) {
            qCWarning(lcKeptUpload) << "Upload der lokalen Aufnahme nicht vermerkt:" << recording.path;
        }
    }
    // The outcome is that of the transfer, even if removing or marking the copy failed.
    co_return outcome;
}

} // namespace mebrix::upload
