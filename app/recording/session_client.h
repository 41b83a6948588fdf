#pragma once

#include "transport/pinned_connection.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <optional>

namespace mebrix::recording {

// The meeting calls around a live recording (and the upload): create the meeting, end the
// appliance's recording, delete a meeting that never got audio.

// "Aufnahme 05.03.2025 09:07" in local time.
QString defaultSessionTitle(const QDateTime& now);
// {"title":…,"project_id":… (only with a project),"system_audio":…}
QByteArray buildSessionCreateBody(
    const QString& title, const std::optional<QString>& projectId, bool systemAudio);
// The trimmed "id" of the answer, or none.
std::optional<QString> sessionIdFrom(const QJsonValue& answer);

// POST /api/v1/sessions (10 s); the meeting id. Fails with RecordingPinMismatchException or
// SessionSetupFailedException.
QCoro::Task<QString> createSession(transport::PinnedConnection connection, std::optional<QString> projectId,
    std::optional<QString> title, bool systemAudio = false);

// POST /api/v1/recording/stop. A pin mismatch becomes RecordingPinMismatchException, any other
// AuthException RecordingNetworkException; other failures pass unchanged.
QCoro::Task<> stopRecording(
    transport::PinnedConnection connection, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// DELETE /api/v1/sessions/<id> (10 s); never fails.
QCoro::Task<> deleteSession(transport::PinnedConnection connection, QString id);

} // namespace mebrix::recording
