/*
 * Defines the destructor of the abstract search interface outside its header.
 */
#include "discovery/discovery_service.h"

namespace mebrix::discovery {

DiscoveryService::~DiscoveryService() = default;

} // namespace mebrix::discovery
