/*
 * Resolves a host name and lets a coroutine await the answer for a limited time, whether the
 * resolver replies at once or later through the event loop.
 */
#include "discovery/host_lookup.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>

namespace mebrix::discovery {

HostLookup::HostLookup(HostResolver resolver, QObject* parent)
    : QObject(parent)
    , m_resolver(resolver ? std::move(resolver) : HostResolver(&HostLookup::systemResolver))
{
}

void HostLookup::systemResolver(
    const QString& host, QObject* context, std::function<void(const QStringList&)> done)
{
    QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo& info) {
        QStringList addresses;
        if (info.error() == QHostInfo::NoError) {
            for (const QHostAddress& address : info.addresses()) {
                if (address.protocol() == QAbstractSocket::IPv4Protocol)
                    addresses.append(address.toString());
            }
        }
        done(addresses);
    });
}

QCoro::Task<std::optional<QStringList>> HostLookup::lookUp(
    const QString& host, std::chrono::milliseconds limit)
{
    m_result.reset();
    QPointer<HostLookup> self(this);
    try {
        m_resolver(host, this, [self](const QStringList& addresses) {
            // The first answer wins; a second one, or one after this object is gone, is dropped.
            if (!self || self->m_result)
                return;
            self->m_result = addresses;
            Q_EMIT self->resolved(addresses);
        });
    } catch (...) {
        // A throwing resolver counts as no answer, like a lookup that passes the limit; a failed
        // system lookup arrives as an empty list instead.
        co_return std::nullopt;
    }
    // The signal then went out before anyone awaited it, so waiting below would run into the
    // limit.
    if (m_result) // answered at once
        co_return m_result;
    co_return co_await qCoro(this, &HostLookup::resolved, limit);
}

} // namespace mebrix::discovery
