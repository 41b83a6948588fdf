#pragma once

#include "transport/pinned_connection.h"
#include "upload/audio_upload.h"
#include "upload/upload_failure.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace mebrix::upload {

class UploadProgressDialog;

// How an upload flow ended: the new meeting on success, the failure otherwise. A cancelled upload
// has neither (its meeting is gone again).
struct UploadOutcome {
    std::optional<QString> meetingId;
    std::optional<UploadFailure> failure;

    bool succeeded() const { return meetingId.has_value(); }
    bool cancelled() const { return !meetingId && !failure; }
};

struct UploadFlowOptions {
    // Creates the meeting for the file; the recording's meeting call when not set.
    std::function<QCoro::Task<QString>(
        transport::PinnedConnection, std::optional<QString> projectId, QString title)>
        createMeeting;
    // Upload into this existing meeting (never deleted by the flow) instead of a new one; when the
    // appliance says it already has audio, into a new meeting after all.
    std::optional<QString> intoMeeting;
    // Title of a new meeting; uploadTitleFrom(the file name) when not set.
    std::optional<QString> title;
    // What the progress dialog calls the file; its name when not set.
    std::optional<QString> displayName;
    AudioUploadOptions transfer;
    std::chrono::milliseconds deleteTimeout { std::chrono::seconds(15) };
    // Called once the progress dialog is open (tests press its Cancel).
    std::function<void(UploadProgressDialog*)> dialogShown;
};

// The notice that an upload failed, and why, over `screen`.
QCoro::Task<> showUploadFailure(QWidget* screen, UploadFailure why);

// The whole upload of an audio file: progress dialog, a meeting titled after the file (in the
// project, when one is given), the transfer, and on failure the notice; a meeting left empty by
// the failure (or by Cancel) is deleted again. Never fails. `context` is the calling screen: when
// it goes away meanwhile the upload still ends properly, only without dialog and notice.
QCoro::Task<UploadOutcome> runAudioUpload(transport::PinnedConnection connection, QWidget* context,
    QString file, std::optional<QString> projectId = std::nullopt, UploadFlowOptions options = {});

} // namespace mebrix::upload
