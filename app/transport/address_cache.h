#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace mebrix::transport {

// Host name → first resolved address, for the whole process. Literal addresses pass through; a
// failed or empty look-up gives the name itself (not cached). Never throws.
class AddressCache {
public:
    static AddressCache& instance();

    // Calls `done` (on the event loop, bound to `context`) with the address to connect to.
    void resolve(const QString& host, QObject* context, std::function<void(QString)> done);
    void forget(const QString& host);

    // What is cached for a host, if anything (tests and diagnostics).
    std::optional<QString> cached(const QString& host) const;
    void clear() { m_addresses.clear(); }

private:
    QHash<QString, QString> m_addresses;
};

} // namespace mebrix::transport
