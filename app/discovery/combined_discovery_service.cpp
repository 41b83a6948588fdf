/*
 * Merges the results of several discovery services into one search. discover() queues listen(),
 * which subscribes to the services and starts them; onPeer filters what they find, and
 * serviceEnded counts them down until close() emits finished. m_search numbers the searches, so
 * that a queued or resumed step can tell that it belongs to an older one. m_running already turns
 * false when stop() begins, while m_open stays set until close(), which keeps finished to one
 * signal per search at most.
 */
#include "discovery/combined_discovery_service.h"

#include "discovery/discovery_errors.h"

#include <QPointer>

namespace mebrix::discovery {

CombinedDiscoveryService::CombinedDiscoveryService(
    QList<DiscoveryService*> services, DiscoveryLog* log, QObject* parent)
    : DiscoveryService(parent)
    , m_services(std::move(services))
    , m_log(log ? log : &DiscoveryLog::instance())
{
    for (DiscoveryService* service : std::as_const(m_services))
        service->setParent(this);
}

CombinedDiscoveryService::~CombinedDiscoveryService()
{
    // The child services are deleted later, by the QObject base; cutting the connections first
    // keeps their last signals away from a half-destroyed object.
    cancelSubscriptions();
}

// Two addresses with one attribute beat one address with five attributes; the attributes count
// only when the address numbers are equal.
bool CombinedDiscoveryService::isBetter(const AppliancePeer& candidate, const AppliancePeer& current)
{
    if (candidate.addresses.size() == current.addresses.size())
        return candidate.attributes.size() > current.attributes.size();
    return candidate.addresses.size() > current.addresses.size();
}

void CombinedDiscoveryService::discover(std::chrono::milliseconds timeout)
{
    if (m_running)
        throw DiscoveryStateError();
    m_running = true;
    m_open = true;
    m_best.clear();
    const quint64 search = ++m_search;
    // Queued, so no signal is emitted from inside discover() and the caller can still connect
    // afterwards.
    QMetaObject::invokeMethod(
        this,
        [this, search, timeout] {
            // A stop() before this runs clears m_running, and a new discover() after it changes
            // m_search; either way the old start does nothing.
            if (search == m_search && m_running)
                listen(timeout);
        },
        Qt::QueuedConnection);
}

void CombinedDiscoveryService::listen(std::chrono::milliseconds timeout)
{
    if (m_services.isEmpty()) {
        close();
        return;
    }
    const QPointer<CombinedDiscoveryService> self(this);
    const quint64 search = m_search;
    m_subscriptions.assign(m_services.size(), {});
    // Set to the full number before the first service starts: if the first of two fails at once,
    // the count drops to 1 and the search stays open for the second.
    m_stillRunning = int(m_services.size());
    for (int i = 0; i < m_services.size(); ++i) {
        DiscoveryService* service = m_services[i];
        auto& subscription = m_subscriptions[size_t(i)];
        subscription.append(
            connect(service, &DiscoveryService::peerFound, this, &CombinedDiscoveryService::onPeer));
        subscription.append(
            connect(service, &DiscoveryService::finished, this, [this, i] { serviceEnded(i); }));
        subscription.append(
            connect(service, &DiscoveryService::failed, this, [this, i, service](const DiscoveryFailure& f) {
                m_log->event(QStringLiteral("weg.fehler"),
                    { { QStringLiteral("dienst"), service->typeName() },
                        { QStringLiteral("text"), f.message } });
                serviceEnded(i); // a subscription ends at its first error
            }));
        try {
            service->discover(timeout);
        } catch (const errors::MebrixException& e) {
            m_log->event(QStringLiteral("weg.fehler"),
                { { QStringLiteral("dienst"), service->typeName() },
                    { QStringLiteral("text"), e.message() } });
            serviceEnded(i);
        }
        // A slot may have deleted this object, stopped it or begun another search during the call.
        // `self` is tested first because the members may be gone.
        if (!self || search != m_search || !m_running)
            return;
    }
}

void CombinedDiscoveryService::onPeer(const AppliancePeer& peer)
{
    if (!m_open)
        return;
    // The key ignores case, so "Box" from one service and "box" from another are the same
    // appliance.
    const QString key = peer.displayName().toLower();
    const auto known = m_best.constFind(key);
    if (known != m_best.constEnd() && !isBetter(peer, *known))
        return;
    m_best.insert(key, peer);
    Q_EMIT peerFound(peer);
}

void CombinedDiscoveryService::serviceEnded(int index)
{
    auto& subscription = m_subscriptions[size_t(index)];
    // An empty list marks a service as ended. One that both throws and signals is thus counted
    // once.
    if (subscription.isEmpty())
        return; // already counted
    for (const auto& connection : std::as_const(subscription))
        disconnect(connection);
    subscription.clear();
    if (--m_stillRunning == 0)
        close();
}

void CombinedDiscoveryService::cancelSubscriptions()
{
    for (auto& subscription : m_subscriptions) {
        for (const auto& connection : std::as_const(subscription))
            disconnect(connection);
        subscription.clear();
    }
    m_stillRunning = 0;
}

QCoro::Task<void> CombinedDiscoveryService::stop()
{
    QPointer<CombinedDiscoveryService> self(this);
    const quint64 search = m_search;
    // Cut before the services stop, so their finished signals do not count down; this method
    // closes the search itself.
    cancelSubscriptions();
    m_running = false;
    // Stop every service at once, then wait for all of them.
    std::vector<QCoro::Task<void>> stopping;
    for (DiscoveryService* service : std::as_const(m_services))
        stopping.push_back(service->stop());
    for (auto& task : stopping)
        co_await task;
    // During the wait the object may have been deleted, or a new search started, which m_running
    // allows by now. The new search must not be closed by the old stop().
    if (self && search == m_search)
        close();
}

void CombinedDiscoveryService::close()
{
    m_running = false;
    if (m_open) {
        // Cleared before the signal, so a slot that calls stop() causes no second finished, and
        // one that calls discover() finds its new state untouched afterwards.
        m_open = false;
        Q_EMIT finished();
    }
}

} // namespace mebrix::discovery
