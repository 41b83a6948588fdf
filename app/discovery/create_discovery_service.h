#pragma once

#include "discovery/combined_discovery_service.h"

#include <memory>

namespace mebrix::discovery {

// The search the screens use: the platform browser and the query search together, both
// writing to the process's discovery log.
std::unique_ptr<CombinedDiscoveryService> createDiscoveryService();

} // namespace mebrix::discovery
