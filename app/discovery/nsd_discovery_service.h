#pragma once

#include "discovery/discovery_log.h"
#include "discovery/discovery_service.h"
#include "discovery/dns_sd_browser.h"
#include "discovery/host_lookup.h"

#include <QHash>
#include <QTimer>
#include <memory>
#include <optional>

namespace mebrix::discovery {

// Finds appliances through the platform's DNS-SD browser (Avahi, Windows DNS-SD). A missing or
// failing browser ends this search with a failure; the combined search goes on without it.
class NsdDiscoveryService final : public DiscoveryService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NsdDiscoveryService)

public:
    static constexpr std::chrono::milliseconds lookupTimeout { 2000 };

    // Defaults: the platform browser, the process's discovery log, the system resolver.
    explicit NsdDiscoveryService(std::shared_ptr<DnsSdBrowser> browser = {}, DiscoveryLog* log = nullptr,
        HostResolver resolver = {}, QObject* parent = nullptr);
    ~NsdDiscoveryService() override;

    void discover(std::chrono::milliseconds timeout) override;
    QCoro::Task<void> stop() override;
    bool isRunning() const override { return m_running; }
    QString typeName() const override { return QStringLiteral("NsdDiscoveryService"); }

    // A peer for a browsed service; none without a name or a port.
    static std::optional<AppliancePeer> peerFrom(const DnsSdService& service);
    // "<name>.<type>" with ".local" appended when the type lacks it; type defaults to "_mebrix._tcp".
    static QString qualifiedName(const QString& name, const QString& type);
    // TXT entries as texts: empty keys dropped, absent values become "", malformed UTF-8 replaced.
    static PeerAttributes decodeTxt(const QMap<QString, std::optional<QByteArray>>& entries);
    // The peer with the IPv4 addresses of its host (2 s at most), or the peer itself.
    static QCoro::Task<AppliancePeer> withAddresses(AppliancePeer peer, HostResolver resolver = {});

private:
    QCoro::Task<void> listen(quint64 search);
    void onServiceChanged(const DnsSdService& service, DnsSdStatus status);
    void onBrowserFailed(const QString& message);
    void fail(const QString& typeName, const QString& message, std::exception_ptr error);
    QCoro::Task<void> lookUpAndReport(quint64 search, AppliancePeer peer);
    void report(const AppliancePeer& peer, quint64 search);
    QCoro::Task<void> finish();

    std::shared_ptr<DnsSdBrowser> m_browser;
    DiscoveryLog* m_log;
    HostResolver m_resolver;
    std::unique_ptr<DnsSdDiscovery> m_discovery;
    QHash<QString, AppliancePeer> m_reported;
    QTimer m_timeout;
    bool m_running = false;
    bool m_open = false;
    quint64 m_search = 0;
};

} // namespace mebrix::discovery
