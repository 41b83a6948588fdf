/*
 * Runs one Avahi browse and turns its callbacks into queued calls on the receiver. open() builds
 * the poll object, the client and the browser, and only then starts the poll thread; from there
 * browseCallback feeds itemNew and itemRemoved, which keep the resolvers, and resolveCallback
 * hands each answer to relayService. The callbacks get the raw session pointer as userdata, so the
 * destructor has to end the poll thread before anything else goes. setReceiver and the relays
 * share m_relayMutex, while m_resolvers has no lock and relies on one thread at a time.
 */
#include "discovery/avahi_session_linux.h"

#include "discovery/avahi_dns_sd_discovery_linux.h"

#include <QThreadPool>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

namespace mebrix::discovery {

namespace {
QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// avahi_client_new may call this before it returns, while m_client is still null, so the error is
// read from the client argument and not through the session.
void clientCallback(AvahiClient* client, AvahiClientState state, void* userdata)
{
    if (state == AVAHI_CLIENT_FAILURE)
        static_cast<AvahiSession*>(userdata)->relayFailure(text(avahi_strerror(avahi_client_errno(client))));
}

void resolveCallback(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
    const char* name, const char* type, const char*, const char* hostName, const AvahiAddress* address,
    uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata)
{
    // A failed resolve (the instance went quiet) reports nothing; the browser reports removal.
    if (event != AVAHI_RESOLVER_FOUND)
        return;
    DnsSdService service;
    service.name = text(name);
    service.type = text(type);
    service.host = text(hostName);
    service.port = port;
    if (address) {
        char buffer[AVAHI_ADDRESS_STR_MAX] = {};
        // An address that cannot be written as text is skipped; the service is still reported,
        // with an empty address list.
        if (avahi_address_snprint(buffer, sizeof buffer, address))
            service.addresses.append(text(buffer));
    }
    for (AvahiStringList* entry = txt; entry; entry = avahi_string_list_get_next(entry)) {
        char* key = nullptr;
        char* value = nullptr;
        size_t size = 0;
        if (avahi_string_list_get_pair(entry, &key, &value, &size) < 0)
            continue;
        // An entry without "=" has no value and stays nullopt, while "key=" gives an empty array.
        // The size is passed along because a TXT value may contain zero bytes.
        std::optional<QByteArray> bytes;
        if (value)
            bytes = QByteArray(value, qsizetype(size));
        service.txt.insert(text(key), bytes);
        // The pair was allocated by Avahi and belongs to the caller, so it goes back through
        // Avahi's own free function in each round.
        avahi_free(key);
        avahi_free(value);
    }
    static_cast<AvahiSession*>(userdata)->relayService(service, DnsSdStatus::Found);
}

void browseCallback(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
    AvahiBrowserEvent event, const char* name, const char* type, const char* domain, AvahiLookupResultFlags,
    void* userdata)
{
    auto* session = static_cast<AvahiSession*>(userdata);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        session->itemNew(interface, protocol, name, type, domain);
        break;
    case AVAHI_BROWSER_REMOVE:
        session->itemRemoved(interface, protocol, name, type, domain);
        break;
    case AVAHI_BROWSER_FAILURE:
        session->relayFailure(text(avahi_strerror(avahi_client_errno(session->client()))));
        break;
    // Both only mark progress; the browse goes on and may still report arrivals and removals.
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
        break;
    }
}
} // namespace

QThreadPool* AvahiSession::workerPool()
{
    // Deliberately leaked: a daemon that hangs must not hold up the end of the process.
    static QThreadPool* pool = [] {
        // At most four jobs run at once, so a fifth waits while four are blocked on the daemon.
        // Idle threads end after ten seconds.
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        p->setExpiryTimeout(10'000);
        return p;
    }();
    return pool;
}

AvahiSession::~AvahiSession()
{
    // Stopping waits for the poll thread to end, so no callback can run while the objects below
    // are freed. It must therefore not happen on the poll thread itself. If open() failed before
    // the start, there is no thread to stop.
    if (m_poll && m_pollRunning)
        avahi_threaded_poll_stop(m_poll);
    m_resolvers.clear();
    if (m_client)
        avahi_client_free(m_client); // also frees the browser and every resolver
    // The poll object goes last because the client has its watches and timers registered on it.
    if (m_poll)
        avahi_threaded_poll_free(m_poll);
}

// Call it once per session, since it overwrites the pointers. An early return leaves what was
// already built in the members, and the destructor frees it.
QString AvahiSession::open(const QString& type)
{
    m_poll = avahi_threaded_poll_new();
    if (!m_poll)
        return QStringLiteral("Avahi-Ereignisschleife ließ sich nicht anlegen");
    int error = 0;
    // On failure there is no client to ask for the reason, so it comes back through `error`.
    m_client = avahi_client_new(
        avahi_threaded_poll_get(m_poll), AvahiClientFlags(0), &clientCallback, this, &error);
    if (!m_client)
        return text(avahi_strerror(error));
    // Created before the poll thread runs, so no Avahi lock is needed here. Only IPv4
    // announcements are browsed, on every interface and in the default domain.
    m_browser = avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
        type.toUtf8().constData(), nullptr, AvahiLookupFlags(0), &browseCallback, this);
    if (!m_browser)
        return text(avahi_strerror(avahi_client_errno(m_client)));
    if (avahi_threaded_poll_start(m_poll) < 0)
        return QStringLiteral("Avahi-Ereignisschleife ließ sich nicht starten");
    // Callbacks may already be running on the poll thread; this flag is only for the destructor.
    m_pollRunning = true;
    return {};
}

// Relays post while holding the same mutex, so once setReceiver(nullptr) returns, no further call
// can be queued. Calls queued earlier still arrive if the receiver lives on; Qt drops them if it
// is destroyed.
void AvahiSession::setReceiver(AvahiDnsSdDiscovery* receiver)
{
    std::lock_guard lock(m_relayMutex);
    m_receiver = receiver;
}

void AvahiSession::relayService(const DnsSdService& service, DnsSdStatus status)
{
    std::lock_guard lock(m_relayMutex);
    if (!m_receiver)
        return;
    // The lock is held only while posting: the queued call runs deliver() later, on the receiver's
    // thread and without the mutex.
    AvahiDnsSdDiscovery* receiver = m_receiver;
    QMetaObject::invokeMethod(
        receiver, [receiver, service, status] { receiver->deliver(service, status); }, Qt::QueuedConnection);
}

void AvahiSession::relayFailure(const QString& message)
{
    std::lock_guard lock(m_relayMutex);
    if (!m_receiver)
        return;
    AvahiDnsSdDiscovery* receiver = m_receiver;
    QMetaObject::invokeMethod(
        receiver, [receiver, message] { receiver->deliverFailure(message); }, Qt::QueuedConnection);
}

void AvahiSession::itemNew(
    int interface, int protocol, const char* name, const char* type, const char* domain)
{
    // Interface and protocol are part of the key, so an instance announced on interfaces 2 and 3
    // gets two resolvers. A repeated announcement of the same key keeps the existing one.
    ItemKey key { interface, protocol, QByteArray(name), QByteArray(type), QByteArray(domain) };
    if (m_resolvers.count(key))
        return;
    // Resolution keeps running after the first answer, so TXT and address changes arrive too.
    AvahiServiceResolver* resolver = avahi_service_resolver_new(m_client, interface, protocol, name, type,
        domain, AVAHI_PROTO_INET, AvahiLookupFlags(0), &resolveCallback, this);
    // A resolver that could not be created is not stored, so a later announcement of the same key
    // tries again.
    if (resolver)
        m_resolvers.emplace(std::move(key), resolver);
}

void AvahiSession::itemRemoved(
    int interface, int protocol, const char* name, const char* type, const char* domain)
{
    const ItemKey key { interface, protocol, QByteArray(name), QByteArray(type), QByteArray(domain) };
    const auto it = m_resolvers.find(key);
    // The entry has to leave the map before the search below, or the instance would match itself
    // and never count as lost. With resolvers on interfaces 2 and 3, removal on 2 still finds 3
    // and returns; removal on 3 finds nothing and reports the loss.
    if (it != m_resolvers.end()) {
        avahi_service_resolver_free(it->second);
        m_resolvers.erase(it);
    }
    // The instance is gone only when no interface announces it any more.
    for (const auto& [other, resolver] : m_resolvers) {
        if (std::get<2>(other) == std::get<2>(key) && std::get<3>(other) == std::get<3>(key)
            && std::get<4>(other) == std::get<4>(key))
            return;
    }
    // Host, port and addresses are not known here; the receiver looks up its last record by name.
    DnsSdService service;
    service.name = text(name);
    service.type = text(type);
    relayService(service, DnsSdStatus::Lost);
}

} // namespace mebrix::discovery
