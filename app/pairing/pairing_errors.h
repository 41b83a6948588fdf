#pragma once

#include "transport/auth_exception.h"

namespace mebrix::pairing {

// The pairing service's two members of the AuthException family, with their fixed texts.
transport::AuthNotPinnedException notPinnedError();
transport::AuthNotLoggedInException notLoggedInError();

} // namespace mebrix::pairing
