#pragma once

#include "recording/kept_recordings.h"
#include "transport/pinned_connection.h"
#include "upload/upload_flow.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace mebrix::upload {

// Where the one-click upload of a kept recording goes: into its own meeting while the appliance
// still has it and holds no audio for it, otherwise into a new meeting.
enum class KeptUploadTarget { ownMeeting, newMeeting };

// Asks the appliance about the recording's meeting. Throws the meeting family when it cannot tell
// (unreachable, certificate, …); a meeting that is gone gives newMeeting.
QCoro::Task<KeptUploadTarget> keptUploadTargetFor(transport::PinnedConnection connection, QString meetingId);

// One click: uploads a recording kept on this computer with the progress dialog and notices of
// runAudioUpload (a new meeting is titled like a live recording of that start time, in no
// project). The local copy is deleted only once the meeting's audio artifact covers its length;
// until then an accepted upload is recorded (KeptRecordings::markUploaded) and a later sweep
// deletes the copy. On any failure or Cancel it stays for another try. Never fails. Only a copy of
// `store`'s owner, recorded on the appliance of `connection`, goes up; the copy is held
// (KeptRecordings::claim) for the whole upload, so no other instance touches it meanwhile.
QCoro::Task<UploadOutcome> uploadKeptRecording(transport::PinnedConnection connection, QWidget* context,
    recording::KeptRecording recording, recording::KeptRecordings store, UploadFlowOptions options = {});

} // namespace mebrix::upload
