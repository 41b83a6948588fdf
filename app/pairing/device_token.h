#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace mebrix::pairing {

// The result of a sign-in: the bearer token of this device session.
struct DeviceToken {
    QString token; // never empty
    std::optional<QDateTime> expiresAt; // UTC
    std::optional<QString> username; // as the device reports it
};

} // namespace mebrix::pairing
