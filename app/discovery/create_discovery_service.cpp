/*
 * Wires the browser service and the query service to one shared log; the combined service becomes
 * their parent and deletes both with itself.
 */
#include "discovery/create_discovery_service.h"

#include "discovery/mdns_query_discovery.h"
#include "discovery/nsd_discovery_service.h"

namespace mebrix::discovery {

std::unique_ptr<CombinedDiscoveryService> createDiscoveryService()
{
    DiscoveryLog* log = &DiscoveryLog::instance();
    return std::make_unique<CombinedDiscoveryService>(
        QList<DiscoveryService*> { new NsdDiscoveryService({}, log), new MdnsQueryDiscovery(log) }, log);
}

} // namespace mebrix::discovery
