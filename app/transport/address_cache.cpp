/*
 * Turns host names into address strings and remembers successful look-ups for the life of the
 * process. A request tries a literal address first, then the map, then a DNS query whose first
 * result is stored. Entries have no expiry, so a host that moves keeps its old address until it is
 * forgotten or the map is cleared.
 */
#include "transport/address_cache.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QTimer>

namespace mebrix::transport {

AddressCache& AddressCache::instance()
{
    static AddressCache theInstance;
    return theInstance;
}

void AddressCache::resolve(const QString& host, QObject* context, std::function<void(QString)> done)
{
    QHostAddress literal;
    const QString bare = host.startsWith(u'[') && host.endsWith(u']') ? host.mid(1, host.size() - 2) : host;
    if (literal.setAddress(bare)) {
        // Deferred although the answer is known, so done never runs inside resolve here. A
        // bracketed "[::1]" arrives as "::1".
        QTimer::singleShot(0, context, [done = std::move(done), bare] { done(bare); });
        return;
    }
    if (const auto it = m_addresses.constFind(host); it != m_addresses.constEnd()) {
        QTimer::singleShot(0, context, [done = std::move(done), address = *it] { done(address); });
        return;
    }
    QHostInfo::lookupHost(host, context, [this, host, done = std::move(done)](const QHostInfo& info) {
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            done(host);
            return;
        }
        const QString address = info.addresses().constFirst().toString();
        // The key is the name exactly as passed, so two spellings of one host get separate
        // entries.
        m_addresses.insert(host, address);
        done(address);
    });
}

void AddressCache::forget(const QString& host)
{
    m_addresses.remove(host);
}

std::optional<QString> AddressCache::cached(const QString& host) const
{
    if (const auto it = m_addresses.constFind(host); it != m_addresses.constEnd())
        return *it;
    return std::nullopt;
}

} // namespace mebrix::transport
