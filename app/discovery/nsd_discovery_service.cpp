/*
 * Runs a search on top of the platform's DNS-SD browser. discover() starts the time limit and
 * queues listen(), which awaits the browser, replays what it already knew and then follows its
 * changes. onServiceChanged() turns a service into a peer and passes it to report(), which drops
 * repeats and late answers; a peer without addresses is reported first and looked up afterwards.
 * Time-out, browser errors and stop() meet in finish(). Since the search or the service itself can
 * end during a wait, later steps are checked against a QPointer and the search number m_search.
 */
#include "discovery/nsd_discovery_service.h"

#include "discovery/discovery_errors.h"
#include "discovery/mdns_codec.h"

#include <QElapsedTimer>
#include <QPointer>

namespace mebrix::discovery {

namespace {
const QString browseType = QStringLiteral("_mebrix._tcp");

QString withoutTrailingDots(QString text)
{
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// Stops a browse nobody listens to any more, off to the side.
QCoro::Task<void> stopAbandoned(std::unique_ptr<DnsSdDiscovery> discovery)
{
    try {
        // The coroutine frame owns the browse until its stop is done, so the caller can drop the
        // task and go on. Errors are swallowed, as nobody is left to hear them.
        co_await discovery->stop();
    } catch (...) {
    }
}
} // namespace

NsdDiscoveryService::NsdDiscoveryService(
    std::shared_ptr<DnsSdBrowser> browser, DiscoveryLog* log, HostResolver resolver, QObject* parent)
    : DiscoveryService(parent)
    , m_browser(browser ? std::move(browser) : std::shared_ptr<DnsSdBrowser>(createPlatformDnsSdBrowser()))
    , m_log(log ? log : &DiscoveryLog::instance())
    , m_resolver(std::move(resolver))
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        m_log->event(QStringLiteral("search.timeout"), { { QStringLiteral("gemeldet"), m_reported.size() } });
        finish();
    });
}

NsdDiscoveryService::~NsdDiscoveryService()
{
    // The browse is cut off from this object before it is handed on, because its asynchronous stop
    // may end after the destructor.
    if (m_discovery) {
        m_discovery->disconnect(this);
        stopAbandoned(std::move(m_discovery));
    }
}

// Brings names to the form the mDNS records use: "Mebrix Raum 2" with "_mebrix._tcp." or
// "_mebrix._tcp.local." gives "Mebrix Raum 2._mebrix._tcp.local". An empty type falls back to the
// browsed one.
QString NsdDiscoveryService::qualifiedName(const QString& name, const QString& type)
{
    QString qualifiedType = withoutTrailingDots(type);
    if (qualifiedType.isEmpty())
        qualifiedType = browseType;
    if (!qualifiedType.endsWith(QStringLiteral(".local")))
        qualifiedType += QStringLiteral(".local");
    return withoutTrailingDots(name) + u'.' + qualifiedType;
}

PeerAttributes NsdDiscoveryService::decodeTxt(const QMap<QString, std::optional<QByteArray>>& entries)
{
    PeerAttributes attributes;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (it.key().isEmpty())
            continue;
        // An entry without a value keeps its key and gets a null string; bytes that are not valid
        // UTF-8 become U+FFFD.
        attributes.insert(it.key(), it.value() ? QString::fromUtf8(*it.value()) : QString());
    }
    return attributes;
}

std::optional<AppliancePeer> NsdDiscoveryService::peerFrom(const DnsSdService& service)
{
    const QString name = service.name.trimmed();
    if (name.isEmpty() || !service.port)
        return std::nullopt;
    QStringList addresses;
    for (const QString& address : service.addresses) {
        if (!addresses.contains(address))
            addresses.append(address);
    }
    QString host = withoutTrailingDots(service.host);
    // Falls back to the first address and, without one, to the instance label.
    if (host.isEmpty())
        host = addresses.isEmpty() ? name : addresses.first();
    return AppliancePeer { qualifiedName(name, service.type), host, *service.port, addresses,
        decodeTxt(service.txt) };
}

// Returns the peer with looked-up addresses, or unchanged when the lookup fails, takes too long or
// gives nothing but blanks; the caller tells the cases apart by comparing. Arguments come by value
// so that they stay alive in the coroutine frame while it waits.
QCoro::Task<AppliancePeer> NsdDiscoveryService::withAddresses(AppliancePeer peer, HostResolver resolver)
{
    if (peer.host.isEmpty())
        co_return peer;
    HostLookup lookup(std::move(resolver));
    const std::optional<QStringList> found = co_await lookup.lookUp(peer.host, lookupTimeout);
    if (!found)
        co_return peer;
    QStringList addresses;
    for (const QString& address : *found) {
        const QString trimmed = address.trimmed();
        if (!trimmed.isEmpty())
            addresses.append(trimmed);
    }
    if (addresses.isEmpty())
        co_return peer;
    co_return peer.copyWith(addresses);
}

void NsdDiscoveryService::discover(std::chrono::milliseconds timeout)
{
    if (m_running) {
        m_log->event(QStringLiteral("search.rejected"),
            { { QStringLiteral("grund"), QStringLiteral("laeuft schon") } });
        throw DiscoveryStateError();
    }
    m_running = true;
    m_log->event(QStringLiteral("search.start"),
        { { QStringLiteral("typ"), browseType },
            { QStringLiteral("timeout_s"),
                qint64(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) } });
    m_open = true;
    m_reported.clear();
    const quint64 search = ++m_search;
    // The time limit runs from the start, also while the platform browser is still starting:
    // a hanging daemon must not hold the search open.
    m_timeout.start(timeout);
    QMetaObject::invokeMethod(
        this,
        [this, search] {
            // A stop() before this turn of the event loop clears m_running, and a further
            // discover() changes m_search; either way this start lapses.
            if (search == m_search && m_running)
                listen(search);
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> NsdDiscoveryService::listen(quint64 search)
{
    QPointer<NsdDiscoveryService> self(this);
    // Local copies, since the service may be destroyed during the wait while the browser and the
    // log are still used.
    const std::shared_ptr<DnsSdBrowser> browser = m_browser;
    DiscoveryLog* log = m_log;
    QElapsedTimer took;
    took.start();
    std::unique_ptr<DnsSdDiscovery> discovery;
    QString errorType;
    QString errorText;
    std::exception_ptr error;
    try {
        discovery = co_await browser->startDiscovery(browseType);
    } catch (const errors::MebrixException& e) {
        errorType = e.typeName();
        errorText = e.message();
        error = std::current_exception();
    } catch (const std::exception& e) {
        errorType = QStringLiteral("std::exception");
        errorText = QString::fromUtf8(e.what());
        error = std::current_exception();
    }
    // self comes first because the other two conditions read members of an object that may be
    // gone.
    if (!self || search != m_search || !m_running) {
        // The search ended while the browser was starting.
        if (error)
            log->event(QStringLiteral("plugin.fehler"),
                { { QStringLiteral("typ"), errorType }, { QStringLiteral("text"), errorText } });
        if (discovery)
            stopAbandoned(std::move(discovery));
        co_return;
    }
    if (error) {
        fail(errorType, errorText, error);
        co_return;
    }

    // The snapshot is taken before listen(): what was found until then sits only in
    // knownServices() and is replayed below, while later changes come as signals.
    const QList<DnsSdService> known = discovery->knownServices();
    m_log->event(QStringLiteral("plugin.started"),
        { { QStringLiteral("nach_ms"), took.elapsed() }, { QStringLiteral("bekannt"), known.size() } });
    // Stored before listening, so that finish() can find and close the browse if a listener stops
    // the search from here on.
    m_discovery = std::move(discovery);
    connect(m_discovery.get(), &DnsSdDiscovery::serviceChanged, this, &NsdDiscoveryService::onServiceChanged);
    connect(m_discovery.get(), &DnsSdDiscovery::failed, this, &NsdDiscoveryService::onBrowserFailed);
    m_discovery->listen();
    for (const DnsSdService& service : known) {
        // A replayed service can run a listener that deletes this object or starts another search.
        if (!self || search != m_search)
            co_return;
        m_log->event(QStringLiteral("plugin.nachzuegler"), { { QStringLiteral("name"), service.name } });
        onServiceChanged(service, DnsSdStatus::Found);
    }
}

// Sends failed() ahead of finished(). If a slot answers it with stop(), the finish() below finds
// the stream closed and emits nothing itself.
void NsdDiscoveryService::fail(const QString& typeName, const QString& message, std::exception_ptr error)
{
    m_log->event(QStringLiteral("plugin.fehler"),
        { { QStringLiteral("typ"), typeName }, { QStringLiteral("text"), message } });
    if (m_open) {
        const QPointer<NsdDiscoveryService> self(this);
        Q_EMIT failed(DiscoveryFailure { typeName, message, error });
        if (!self)
            return;
    }
    finish();
}

void NsdDiscoveryService::onBrowserFailed(const QString& message)
{
    try {
        // Thrown and caught on the spot to get an exception_ptr that can be rethrown with its
        // type, as a failed start delivers.
        throw DnsSdException(message);
    } catch (const DnsSdException& e) {
        fail(e.typeName(), e.message(), std::current_exception());
    }
}

void NsdDiscoveryService::onServiceChanged(const DnsSdService& service, DnsSdStatus status)
{
    QStringList txtKeys;
    for (auto it = service.txt.constBegin(); it != service.txt.constEnd(); ++it)
        txtKeys.append(it.key());
    m_log->event(
        status == DnsSdStatus::Found ? QStringLiteral("plugin.found") : QStringLiteral("plugin.lost"),
        { { QStringLiteral("name"), service.name }, { QStringLiteral("typ"), service.type },
            { QStringLiteral("host"), service.host },
            { QStringLiteral("port"), service.port ? QVariant(*service.port) : QVariant() },
            { QStringLiteral("adressen"), service.addresses.size() },
            { QStringLiteral("txt"), txtKeys.join(u',') } });

    const std::optional<AppliancePeer> peer = peerFrom(service);
    if (!peer) {
        m_log->event(QStringLiteral("peer.verworfen"),
            { { QStringLiteral("grund"), QStringLiteral("ohne Name oder Port") } });
        return;
    }
    if (status == DnsSdStatus::Lost) {
        // Forgetting the peer sends no signal, but lets it be announced again if the service comes
        // back.
        m_reported.remove(peer->key());
        return;
    }
    const QPointer<NsdDiscoveryService> self(this);
    // Read before report(), whose listener may start another search; the lookup then still carries
    // the old number and its result is dropped as late.
    const quint64 search = m_search;
    report(*peer, search);
    if (self && peer->addresses.isEmpty())
        lookUpAndReport(search, *peer);
}

QCoro::Task<void> NsdDiscoveryService::lookUpAndReport(quint64 search, AppliancePeer peer)
{
    QPointer<NsdDiscoveryService> self(this);
    auto lookingUp = withAddresses(peer, m_resolver); // not inside the co_await: GCC 12 and temporaries
    const AppliancePeer resolved = co_await lookingUp;
    if (!self)
        co_return;
    if (resolved != peer) {
        m_log->event(QStringLiteral("lookup.ok"),
            { { QStringLiteral("host"), resolved.host },
                { QStringLiteral("adressen"), resolved.addresses.join(u',') } });
        report(resolved, search);
    } else {
        m_log->event(QStringLiteral("lookup.leer"),
            { { QStringLiteral("host"), peer.host },
                { QStringLiteral("adressen"), peer.addresses.join(u',') } });
    }
}

void NsdDiscoveryService::report(const AppliancePeer& peer, quint64 search)
{
    if (search != m_search) {
        // An answer of an earlier search (a slow lookup): it belongs to no open stream.
        m_log->event(QStringLiteral("peer.zuspaet"), { { QStringLiteral("name"), peer.displayName() } });
        return;
    }
    const auto existing = m_reported.constFind(peer.key());
    if (existing != m_reported.constEnd() && *existing == peer) {
        m_log->event(QStringLiteral("peer.unveraendert"), { { QStringLiteral("name"), peer.displayName() } });
        return;
    }
    // Stored before the signal, and even with the stream closed, so that a repeat is recognised.
    m_reported.insert(peer.key(), peer);
    if (!m_open) {
        m_log->event(QStringLiteral("peer.zuspaet"), { { QStringLiteral("name"), peer.displayName() } });
        return;
    }
    m_log->event(QStringLiteral("peer.gemeldet"),
        { { QStringLiteral("name"), peer.displayName() }, { QStringLiteral("host"), peer.host },
            { QStringLiteral("port"), peer.port },
            { QStringLiteral("adressen"), peer.addresses.join(u',') } });
    Q_EMIT peerFound(peer);
}

QCoro::Task<void> NsdDiscoveryService::stop()
{
    if (m_running || m_open || m_discovery)
        m_log->event(QStringLiteral("search.stop"));
    // Waiting here lets the caller of stop() resume after the browse has ended; the time-out and
    // fail() start the same work without waiting.
    co_await finish();
}

// Up to the first co_await this runs inside the caller, so the search is marked as ended and a new
// discover() is accepted while the old browse is still closing.
QCoro::Task<void> NsdDiscoveryService::finish()
{
    QPointer<NsdDiscoveryService> self(this);
    DiscoveryLog* log = m_log;
    const quint64 search = m_search;
    m_timeout.stop();
    m_running = false;
    // Taking the flag leaves one owner of finished(): a second finish() during the wait sees false
    // and stays silent.
    const bool wasOpen = std::exchange(m_open, false);
    std::unique_ptr<DnsSdDiscovery> discovery = std::move(m_discovery);
    if (discovery) {
        discovery->disconnect(this);
        try {
            co_await discovery->stop();
            log->event(QStringLiteral("plugin.stopped"));
        } catch (const DnsSdException& e) {
            // A stop that fails this way is logged and the search still finishes.
            log->event(QStringLiteral("plugin.stopfehler"), { { QStringLiteral("text"), e.message() } });
        }
    }
    // A caller that already started the next search has given this one up.
    if (self && wasOpen && search == m_search)
        Q_EMIT finished();
}

} // namespace mebrix::discovery
