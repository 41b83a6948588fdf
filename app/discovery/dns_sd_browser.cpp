/*
 * Defines the destructors of the two abstract browse interfaces out of line.
 */
#include "discovery/dns_sd_browser.h"

namespace mebrix::discovery {

DnsSdDiscovery::~DnsSdDiscovery() = default;
DnsSdBrowser::~DnsSdBrowser() = default;

} // namespace mebrix::discovery
