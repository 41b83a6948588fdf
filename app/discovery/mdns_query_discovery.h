#pragma once

#include "discovery/discovery_log.h"
#include "discovery/discovery_service.h"
#include "discovery/mdns_record_collection.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QUdpSocket;

namespace mebrix::discovery {

// A network interface as the query search sees it: its name and the IPv4 addresses to bind.
struct NetworkCard {
    QString name;
    QList<QHostAddress> addresses;
};

// Finds appliances with multicast DNS questions of its own: one UDP socket per IPv4 interface
// address, the question for "_mebrix._tcp.local" every 2 s, answers joined across packets.
class MdnsQueryDiscovery final : public DiscoveryService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MdnsQueryDiscovery)

public:
    // Lists the interfaces to search on; may throw (logged as "mdns.fehler").
    using CardLister = std::function<QList<NetworkCard>()>;

    static constexpr std::chrono::milliseconds repeatInterval { 2000 };

    explicit MdnsQueryDiscovery(
        DiscoveryLog* log = nullptr, CardLister cards = {}, QObject* parent = nullptr);
    ~MdnsQueryDiscovery() override;

    // Up, non-loopback interfaces with their IPv4 addresses, link-local ones left out.
    static QList<NetworkCard> defaultCards();

    void discover(std::chrono::milliseconds timeout) override;
    QCoro::Task<void> stop() override;
    bool isRunning() const override { return m_running; }
    QString typeName() const override { return QStringLiteral("MdnsQueryDiscovery"); }

private:
    struct Socket {
        QUdpSocket* socket;
        QString card;
    };

    void listen(std::chrono::milliseconds timeout);
    void openSocket(const NetworkCard& card, const QHostAddress& address);
    void sendQuestion();
    void readDatagrams(QUdpSocket* socket, const QString& card);
    void finish();

    DiscoveryLog* m_log;
    CardLister m_cards;
    bool m_running = false;
    bool m_open = false;
    quint64 m_search = 0;
    std::vector<Socket> m_sockets;
    QTimer m_repeat;
    QTimer m_timeout;
    QByteArray m_question;
    std::unique_ptr<MdnsRecordCollection> m_collection;
};

} // namespace mebrix::discovery
