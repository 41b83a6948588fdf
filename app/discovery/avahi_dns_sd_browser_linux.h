#pragma once

#include "discovery/dns_sd_browser.h"

namespace mebrix::discovery {

// DNS-SD through the Avahi daemon (libavahi-client over the system D-Bus).
class AvahiDnsSdBrowser final : public DnsSdBrowser {
public:
    QCoro::Task<std::unique_ptr<DnsSdDiscovery>> startDiscovery(const QString& type) override;
};

} // namespace mebrix::discovery
