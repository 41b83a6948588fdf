#pragma once

#include "meetings/meeting_status.h"
#include "meetings/processing_progress.h"
#include "meetings/processing_stage.h"
#include "meetings/public_user.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::meetings {

// A recorded meeting as the appliance sends it (the appliance calls it a session). An immutable
// value, made by tryFrom or, as a local placeholder, by the shell.
struct Meeting {
    QString id;
    QString title; // the trimmed title, or the id when there is none
    MeetingStatus status = MeetingStatus::unknown;
    std::optional<bool> systemAudio;
    std::optional<bool> processing; // derived from stage, "processing" and "job_state"
    std::optional<ProcessingStage> processingStage;
    std::optional<QString> processingError;
    std::optional<ProcessingProgress> processingProgress;
    QDateTime createdAt; // local time
    std::optional<QDateTime> updatedAt;
    std::optional<QString> projectId;
    std::optional<QString> ownerId;
    std::optional<PublicUser> owner;

    // None unless "id" is a non-empty string and "created_at" a server time.
    static std::optional<Meeting> tryFrom(const QJsonValue& value);

    bool isProcessing() const { return processing.value_or(false); }

    friend bool operator==(const Meeting&, const Meeting&) = default;
};

} // namespace mebrix::meetings
