#include "discovery/avahi_dns_sd_discovery_linux.h"

#include "discovery/avahi_session_linux.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace mebrix::discovery {

AvahiDnsSdDiscovery::AvahiDnsSdDiscovery(std::shared_ptr<AvahiSession> session, QObject* parent)
    : DnsSdDiscovery(parent)
    , m_session(std::move(session))
{
    m_session->setReceiver(this);
}

AvahiDnsSdDiscovery::~AvahiDnsSdDiscovery()
{
    releaseSession();
}

void AvahiDnsSdDiscovery::releaseSession()
{
    if (!m_session)
        return;
    m_session->setReceiver(nullptr);
    // Freeing the client talks to the daemon: drop our share on a worker thread.
    AvahiSession::workerPool()->start([session = std::move(m_session)]() mutable { session.reset(); });
    m_session.reset();
}

QList<DnsSdService> AvahiDnsSdDiscovery::knownServices() const
{
    QList<DnsSdService> services;
    for (const QString& name : m_order)
        services.append(m_present.value(name));
    return services;
}

void AvahiDnsSdDiscovery::listen()
{
    m_listening = true;
    if (m_earlyFailure) {
        // The daemon went away before anybody listened: report it from the event loop.
        QMetaObject::invokeMethod(
            this, [this, message = *m_earlyFailure] { Q_EMIT failed(message); }, Qt::QueuedConnection);
        m_earlyFailure.reset();
    }
}

QCoro::Task<void> AvahiDnsSdDiscovery::stop()
{
    if (!m_session)
        co_return;
    m_session->setReceiver(nullptr);
    m_listening = false;
    // Freeing the client waits for the daemon: on a worker thread. (The future is made outside
    // the co_await expression: GCC 12 mishandles temporaries with captures inside one.)
    QFuture<void> freeing = QtConcurrent::run(
        AvahiSession::workerPool(), [session = std::move(m_session)]() mutable { session.reset(); });
    co_await freeing;
}

void AvahiDnsSdDiscovery::deliver(DnsSdService service, DnsSdStatus status)
{
    if (status == DnsSdStatus::Found) {
        if (!m_present.contains(service.name))
            m_order.append(service.name);
        m_present.insert(service.name, service);
    } else {
        // Avahi names only the instance when it goes; report what it last resolved to.
        const auto it = m_present.constFind(service.name);
        if (it != m_present.constEnd()) {
            service = *it;
            m_present.erase(it);
            m_order.removeOne(service.name);
        }
    }
    if (m_listening)
        Q_EMIT serviceChanged(service, status);
}

void AvahiDnsSdDiscovery::deliverFailure(const QString& message)
{
    if (m_listening)
        Q_EMIT failed(message);
    else if (!m_earlyFailure)
        m_earlyFailure = message;
}

} // namespace mebrix::discovery
