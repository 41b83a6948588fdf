#pragma once

#include "trust/trust_store.h"

#include <memory>

namespace mebrix::trust {

// The production trust store: a SecureTrustStore on the OS credential storage.
std::shared_ptr<TrustStore> createTrustStore();

} // namespace mebrix::trust
