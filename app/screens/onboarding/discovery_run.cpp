/*
 * Runs a screen's device search on a DiscoveryService that is made on first use and kept for later
 * runs. Connecting the handlers and running the search are separate: subscribe() goes before
 * start() so that no signal is missed, cancel() only disconnects, and stop() or stopSoon() ends
 * the search itself. Teardown hands the service to a detached coroutine, because a stop may take
 * longer than the screen lives.
 */
#include "screens/onboarding/discovery_run.h"

#include "discovery/create_discovery_service.h"

namespace mebrix::screens {

namespace {

// Keeps the service until its stop has completed, then lets the event loop delete it.
QCoro::Task<> stopAndRelease(discovery::DiscoveryService* service)
{
    // The service may be deleted while the stop is awaited, so the pointer is checked again before
    // use. A throwing stop is swallowed and still leads to the deletion.
    const QPointer<discovery::DiscoveryService> guard(service);
    try {
        co_await service->stop();
    } catch (...) {
    }
    if (guard)
        guard->deleteLater();
}

} // namespace

DiscoveryFactory defaultDiscoveryFactory()
{
    return [] { return std::unique_ptr<discovery::DiscoveryService>(discovery::createDiscoveryService()); };
}

DiscoveryRun::DiscoveryRun(DiscoveryFactory factory)
    : m_factory(factory ? std::move(factory) : defaultDiscoveryFactory())
{
}

DiscoveryRun::~DiscoveryRun()
{
    cancel();
    if (m_service) {
        discovery::DiscoveryService* service = m_service.release();
        // Without a parent, no other QObject's destruction can delete the service during its stop.
        service->setParent(nullptr);
        stopAndRelease(service);
    }
}

discovery::DiscoveryService* DiscoveryRun::ensureService()
{
    if (!m_service)
        m_service = m_factory();
    return m_service.get();
}

void DiscoveryRun::subscribe(
    QObject* context, PeerHandler onPeer, EndHandler onFinished, FailureHandler onFailed)
{
    // Dropping the old connections first keeps a second subscribe from calling handlers twice per
    // signal.
    cancel();
    discovery::DiscoveryService* service = ensureService();
    m_subscription.append(QObject::connect(service, &discovery::DiscoveryService::peerFound, context,
        [onPeer = std::move(onPeer)](const discovery::AppliancePeer& peer) { onPeer(peer); }));
    m_subscription.append(QObject::connect(service, &discovery::DiscoveryService::finished, context,
        [onFinished = std::move(onFinished)] { onFinished(); }));
    m_subscription.append(QObject::connect(service, &discovery::DiscoveryService::failed, context,
        [onFailed = std::move(onFailed)](const discovery::DiscoveryFailure& failure) { onFailed(failure); }));
}

void DiscoveryRun::start(std::chrono::milliseconds timeout)
{
    ensureService()->discover(timeout);
}

void DiscoveryRun::cancel()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_subscription))
        QObject::disconnect(connection);
    m_subscription.clear();
}

QCoro::Task<> DiscoveryRun::stop()
{
    if (!m_service)
        co_return;
    const QPointer<discovery::DiscoveryService> service(m_service.get());
    co_await service->stop();
}

void DiscoveryRun::stopSoon()
{
    if (!m_service)
        return;
    // The pointer is passed as a parameter, which is copied into the coroutine frame. A capture
    // would die with the temporary lambda at the first suspension.
    [](QPointer<discovery::DiscoveryService> service) -> QCoro::Task<> {
        try {
            if (service)
                co_await service->stop();
        } catch (...) {
        }
    }(m_service.get());
}

} // namespace mebrix::screens
