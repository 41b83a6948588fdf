#pragma once

#include "discovery/dns_sd_browser.h"

#include <QHash>
#include <memory>
#include <optional>

namespace mebrix::discovery {

class AvahiSession;

// One Avahi browse as seen from the UI thread: keeps the services present and, once listened to,
// turns every change into a signal.
class AvahiDnsSdDiscovery final : public DnsSdDiscovery {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvahiDnsSdDiscovery)

public:
    explicit AvahiDnsSdDiscovery(std::shared_ptr<AvahiSession> session, QObject* parent = nullptr);
    ~AvahiDnsSdDiscovery() override;

    QList<DnsSdService> knownServices() const override;
    void listen() override;
    QCoro::Task<void> stop() override;

    // Called on the UI thread by the session's queued relays.
    void deliver(DnsSdService service, DnsSdStatus status);
    void deliverFailure(const QString& message);

private:
    void releaseSession();

    std::shared_ptr<AvahiSession> m_session;
    QHash<QString, DnsSdService> m_present;
    QStringList m_order;
    bool m_listening = false;
    std::optional<QString> m_earlyFailure;
};

} // namespace mebrix::discovery
