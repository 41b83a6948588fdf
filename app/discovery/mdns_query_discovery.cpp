/*
 * Runs a search by sending its own multicast question and reading the replies. discover() marks
 * the search as running and queues listen(), which opens one socket per interface address, asks at
 * once and starts the repeat and time-out timers. Packets go through the codec into the record
 * collection, and the peers that come back as new or changed are announced. Time-out, stop() and a
 * start without any socket end in finish(), which closes the sockets. m_running says that a search
 * is active, m_open that finished() is still owed.
 */
#include "discovery/mdns_query_discovery.h"

#include "discovery/discovery_errors.h"
#include "discovery/mdns_codec.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace mebrix::discovery {

using namespace std::chrono_literals;

MdnsQueryDiscovery::MdnsQueryDiscovery(DiscoveryLog* log, CardLister cards, QObject* parent)
    : DiscoveryService(parent)
    , m_log(log ? log : &DiscoveryLog::instance())
    , m_cards(cards ? std::move(cards) : CardLister(&MdnsQueryDiscovery::defaultCards))
{
    m_repeat.setInterval(repeatInterval);
    m_timeout.setSingleShot(true);
    connect(&m_repeat, &QTimer::timeout, this, &MdnsQueryDiscovery::sendQuestion);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        m_log->event(QStringLiteral("mdns.timeout"),
            { { QStringLiteral("gemeldet"), m_collection ? m_collection->reportedCount() : 0 } });
        finish();
    });
}

MdnsQueryDiscovery::~MdnsQueryDiscovery() = default; // sockets are children

QList<NetworkCard> MdnsQueryDiscovery::defaultCards()
{
    QList<NetworkCard> cards;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp))
            continue;
        NetworkCard card { iface.name(), {} };
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLinkLocal() && !ip.isLoopback())
                card.addresses.append(ip);
        }
        if (!card.addresses.isEmpty())
            cards.append(card);
    }
    return cards;
}

void MdnsQueryDiscovery::discover(std::chrono::milliseconds timeout)
{
    // Refused before any state changes, so the running search goes on undisturbed.
    if (m_running)
        throw DiscoveryStateError();
    m_running = true;
    m_open = true;
    m_collection = std::make_unique<MdnsRecordCollection>();
    // The number ties the queued start to this call: after stop() and a second discover(), the
    // first start finds another number and does nothing.
    const quint64 search = ++m_search;
    // The work starts on the next turn of the event loop, once the caller has connected.
    QMetaObject::invokeMethod(
        this,
        [this, search, timeout] {
            if (search == m_search && m_running)
                listen(timeout);
        },
        Qt::QueuedConnection);
}

void MdnsQueryDiscovery::listen(std::chrono::milliseconds timeout)
{
    m_log->event(QStringLiteral("mdns.start"),
        { { QStringLiteral("typ"), QString::fromLatin1(mdns::serviceTypeForLog) },
            { QStringLiteral("timeout_s"),
                qint64(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) } });
    m_question = mdns::buildServiceQuery();

    QList<NetworkCard> cards;
    // A failing lister is treated like an empty list: no socket opens, and the search finishes at
    // once instead of throwing into the event loop.
    try {
        cards = m_cards();
    } catch (const std::exception& e) {
        m_log->event(QStringLiteral("mdns.fehler"),
            { { QStringLiteral("wo"), QStringLiteral("Kartenliste") },
                { QStringLiteral("text"), QString::fromUtf8(e.what()) } });
    } catch (...) {
        m_log->event(QStringLiteral("mdns.fehler"),
            { { QStringLiteral("wo"), QStringLiteral("Kartenliste") },
                { QStringLiteral("text"), QStringLiteral("unbekannt") } });
    }
    if (cards.isEmpty())
        m_log->event(QStringLiteral("mdns.keine_karten"));

    for (const NetworkCard& card : std::as_const(cards)) {
        for (const QHostAddress& address : card.addresses)
            openSocket(card, address);
    }
    if (m_sockets.empty()) {
        m_log->event(QStringLiteral("mdns.kein_socket"));
        finish();
        return;
    }
    // The first question goes out now, since the repeat timer first fires after 2 s; with a 5 s
    // limit, questions leave at about 0, 2 and 4 s.
    sendQuestion();
    m_repeat.start();
    m_timeout.start(timeout);
}

void MdnsQueryDiscovery::openSocket(const NetworkCard& card, const QHostAddress& address)
{
    auto* socket = new QUdpSocket(this);
    // Port 0 lets the system choose a free port, so 5353 may be in use by another program. A
    // failed bind costs this address only.
    if (!socket->bind(address, 0)) {
        m_log->event(QStringLiteral("mdns.bindfehler"),
            { { QStringLiteral("karte"), card.name }, { QStringLiteral("adresse"), address.toString() },
                { QStringLiteral("text"), socket->errorString() } });
        delete socket;
        return;
    }
    // One hop keeps the question on the local network.
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    const QNetworkInterface iface = QNetworkInterface::interfaceFromName(card.name);
    if (iface.isValid()) {
        // Sends leave through this interface even where the routing table has no multicast route.
        socket->setMulticastInterface(iface);
        socket->joinMulticastGroup(QHostAddress(QString::fromLatin1(mdns::groupAddress)), iface);
    } else {
        socket->joinMulticastGroup(QHostAddress(QString::fromLatin1(mdns::groupAddress)));
    }
    // The handler outlives the card list of listen(), so it keeps its own copy of the name.
    const QString cardName = card.name;
    connect(
        socket, &QUdpSocket::readyRead, this, [this, socket, cardName] { readDatagrams(socket, cardName); });
    m_sockets.push_back({ socket, card.name });
    m_log->event(QStringLiteral("mdns.socket"),
        { { QStringLiteral("karte"), card.name }, { QStringLiteral("adresse"), address.toString() },
            { QStringLiteral("port"), socket->localPort() } });
}

void MdnsQueryDiscovery::sendQuestion()
{
    const QHostAddress group(QString::fromLatin1(mdns::groupAddress));
    for (const Socket& s : m_sockets) {
        // A failed send is logged and the other sockets still ask; the next repeat tries again.
        if (s.socket->writeDatagram(m_question, group, mdns::port) < 0)
            m_log->event(
                QStringLiteral("mdns.sendefehler"), { { QStringLiteral("text"), s.socket->errorString() } });
    }
}

void MdnsQueryDiscovery::readDatagrams(QUdpSocket* socket, const QString& card)
{
    const QPointer<MdnsQueryDiscovery> alive(this); // a listener may stop or delete us
    // alive is tested first, as m_running is a member of an object that may be gone. finish()
    // clears m_running, which ends the loop after a listener's stop().
    while (alive && m_running && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        const QList<DnsRecord> records = mdns::parseRecords(datagram.data());
        if (records.isEmpty())
            continue;
        QHostAddress sender = datagram.senderAddress();
        if (sender.protocol() == QAbstractSocket::IPv6Protocol) {
            bool mapped = false;
            const quint32 v4 = sender.toIPv4Address(&mapped);
            if (mapped)
                sender = QHostAddress(v4);
        }
        m_log->event(QStringLiteral("mdns.paket"),
            { { QStringLiteral("von"), sender.toString() }, { QStringLiteral("karte"), card },
                { QStringLiteral("eintraege"), records.size() } });
        const QList<AppliancePeer> peers = m_collection->add(records);
        for (const AppliancePeer& peer : peers) {
            if (!alive)
                return;
            m_log->event(QStringLiteral("mdns.found"),
                { { QStringLiteral("name"), peer.displayName() }, { QStringLiteral("host"), peer.host },
                    { QStringLiteral("port"), peer.port },
                    { QStringLiteral("adressen"), peer.addresses.join(u',') },
                    { QStringLiteral("txt"), peer.attributes.keys().join(u',') } });
            // After a stop() from a listener, the packet's remaining peers are logged but not
            // announced.
            if (m_open)
                Q_EMIT peerFound(peer);
        }
    }
}

QCoro::Task<void> MdnsQueryDiscovery::stop()
{
    // Also true between discover() and its queued listen(), so a search that has not opened
    // sockets yet still gets its finished().
    if (m_running || m_open) {
        m_log->event(QStringLiteral("mdns.stop"));
        finish();
    }
    co_return;
}

void MdnsQueryDiscovery::finish()
{
    m_repeat.stop();
    m_timeout.stop();
    // Sockets may be in the middle of their own readyRead; delete them from the event loop.
    for (const Socket& s : m_sockets) {
        // Cuts the readyRead handler first, since the socket lives on until the event loop deletes
        // it.
        s.socket->disconnect(this);
        s.socket->close();
        s.socket->deleteLater();
    }
    m_sockets.clear();
    m_running = false;
    if (m_open) {
        // Cleared before the signal, so a listener calling stop() or discover() from its slot
        // meets a closed search, and finished() is not sent twice. The emit comes last because the
        // slot may delete this object.
        m_open = false;
        Q_EMIT finished();
    }
}

} // namespace mebrix::discovery
