/*
 * Each call builds a fresh store over its own adapter, using the adapter's default service.
 */
#include "trust/create_trust_store.h"

#include "trust/secure_storage_adapter.h"
#include "trust/secure_trust_store.h"

namespace mebrix::trust {

std::shared_ptr<TrustStore> createTrustStore()
{
    return std::make_shared<SecureTrustStore>(std::make_shared<SecureStorageAdapter>());
}

} // namespace mebrix::trust
