#pragma once

#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <chrono>

namespace mebrix::pairing {

struct PasswordChangeResult {
    // How many other sign-ins of the user the device ended.
    int otherSessionsEnded = 0;

    static PasswordChangeResult from(const QJsonValue& answer);
};

// POST /api/v1/auth/change-password with the signed-in connection; body {"current_password",
// "new_password"} in this order. 403 → AuthCurrentPasswordWrongException; 400 →
// AuthPasswordRejectedException with the device's problems; 404 → MeetingNotFoundException;
// everything else goes on unchanged.
QCoro::Task<PasswordChangeResult> changePassword(transport::PinnedConnection connection,
    QString currentPassword, QString newPassword,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

QByteArray passwordChangeBody(const QString& currentPassword, const QString& newPassword);

} // namespace mebrix::pairing
