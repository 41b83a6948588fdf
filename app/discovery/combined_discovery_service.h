#pragma once

#include "discovery/discovery_log.h"
#include "discovery/discovery_service.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <memory>
#include <vector>

namespace mebrix::discovery {

// Runs several searches at once (the platform browser first, then the query search) and passes
// on each appliance once per display name, again only when a better record of it turns up.
// Finishes when every search has ended; a failing search is logged and the others go on.
class CombinedDiscoveryService final : public DiscoveryService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CombinedDiscoveryService)

public:
    // Takes ownership of the services (re-parented to this).
    explicit CombinedDiscoveryService(
        QList<DiscoveryService*> services, DiscoveryLog* log = nullptr, QObject* parent = nullptr);
    ~CombinedDiscoveryService() override;

    void discover(std::chrono::milliseconds timeout) override;
    QCoro::Task<void> stop() override;
    bool isRunning() const override { return m_running; }
    QString typeName() const override { return QStringLiteral("CombinedDiscoveryService"); }

    const QList<DiscoveryService*>& services() const { return m_services; }

    // More addresses win; with as many addresses, more attributes win; ties keep `current`.
    static bool isBetter(const AppliancePeer& candidate, const AppliancePeer& current);

private:
    void listen(std::chrono::milliseconds timeout);
    void onPeer(const AppliancePeer& peer);
    void serviceEnded(int index);
    void cancelSubscriptions();
    void close();

    QList<DiscoveryService*> m_services;
    DiscoveryLog* m_log;
    std::vector<QList<QMetaObject::Connection>> m_subscriptions;
    QHash<QString, AppliancePeer> m_best;
    int m_stillRunning = 0;
    bool m_running = false;
    bool m_open = false;
    quint64 m_search = 0;
};

} // namespace mebrix::discovery
