#pragma once

#include "pairing/password_change.h"
#include "rights/profile.h"
#include "rights/selectable_user.h"
#include "rights/user_rights.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <chrono>
#include <optional>

namespace mebrix::rights {

// The keys a profile update sends; only the given ones go to the device.
struct ProfileUpdate {
    std::optional<QString> displayName;
    std::optional<QString> avatar;
    std::optional<QJsonObject> preferences;
};

// The signed-in account's own calls: identity and rights, profile, password, selectable users.
// Stateless: every operation copies what it needs, so the client may go before its tasks end.
class RightsClient {
public:
    static constexpr std::chrono::milliseconds kTimeout { 10000 };

    explicit RightsClient(
        transport::PinnedConnection connection, std::chrono::milliseconds timeout = kTimeout);

    // GET /api/v1/auth/me; the empty record when the answer does not read.
    QCoro::Task<UserRights> me() const;
    // PATCH /api/v1/me with the given keys only.
    QCoro::Task<Profile> updateMe(ProfileUpdate update) const;
    // POST /api/v1/auth/change-password.
    QCoro::Task<pairing::PasswordChangeResult> changePassword(
        QString currentPassword, QString newPassword) const;
    // GET /api/v1/users/selectable.
    QCoro::Task<QList<SelectableUser>> selectableUsers() const;

    static QByteArray profileUpdateBody(const ProfileUpdate& update);

private:
    transport::PinnedConnection m_connection;
    std::chrono::milliseconds m_timeout;
};

} // namespace mebrix::rights
