#pragma once

#include <QString>

namespace mebrix::rights {

// The one-time start password the device generated for a new or reset account. Handed to the
// caller to show once; never stored or logged.
struct StartPassword {
    QString username;
    QString password;
};

} // namespace mebrix::rights
