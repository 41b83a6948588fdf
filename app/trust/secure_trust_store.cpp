#include "trust/secure_trust_store.h"

#include "trust/storage_keys.h"
#include "trust/trust_store_corrupted_exception.h"

namespace mebrix::trust {

using settings::KeyValueStore;
using Storage = std::shared_ptr<KeyValueStore>;

namespace {

// The index keeps one identity per trimmed line, so an identity that is empty, has a line feed
// or white space at either end cannot be listed there: it would come back as other identities
// and be appended again on every lookup. Such pins stay reachable by pinFor, but not listed.
bool fitsIndex(const QString& identity)
{
    return !identity.isEmpty() && !identity.contains(u'\n') && identity.trimmed() == identity;
}

QCoro::Task<QString> readText(Storage storage, QString key)
{
    co_return (co_await storage->read(std::move(key))).value_or(QString());
}

QCoro::Task<QStringList> readIndex(Storage storage)
{
    co_return SecureTrustStore::parseIndex(co_await readText(storage, pinIndexKey()));
}

QCoro::Task<> addToIndex(Storage storage, QString identity)
{
    if (!fitsIndex(identity))
        co_return;
    QStringList index = co_await readIndex(storage);
    if (index.contains(identity))
        co_return;
    index.append(identity);
    co_await storage->write(pinIndexKey(), index.join(u'\n'));
}

QCoro::Task<> removeFromIndex(Storage storage, QString identity)
{
    QStringList index = co_await readIndex(storage);
    if (!index.contains(identity))
        co_return;
    index.removeAll(identity);
    if (index.isEmpty())
        co_await storage->remove(pinIndexKey());
    else
        co_await storage->write(pinIndexKey(), index.join(u'\n'));
}

// The pin of `identity` without touching the index.
QCoro::Task<std::optional<PinnedAppliance>> readPin(Storage storage, QString identity)
{
    const QString text = co_await readText(storage, pinKey(identity));
    if (text.isEmpty())
        co_return std::nullopt;
    std::optional<PinnedAppliance> pin = PinnedAppliance::tryDecode(text);
    if (!pin)
        throw TrustStoreCorruptedException(identity);
    co_return pin;
}

QCoro::Task<std::optional<KnownEndpoint>> readLastEndpoint(Storage storage)
{
    const QString text = co_await readText(storage, lastEndpointKey());
    if (text.isEmpty())
        co_return std::nullopt;
    co_return KnownEndpoint::tryDecode(text);
}

} // namespace

SecureTrustStore::SecureTrustStore(std::shared_ptr<KeyValueStore> storage)
    : m_storage(std::move(storage))
{
}

QStringList SecureTrustStore::parseIndex(const QString& text)
{
    QStringList identities;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QString identity = line.trimmed().toString();
        if (!identity.isEmpty() && !identities.contains(identity))
            identities.append(identity);
    }
    return identities;
}

// Each operation copies the storage pointer first (tasks start eagerly), so a store released by
// its screen mid-operation does not pull the storage from under the running steps.

QCoro::Task<std::optional<PinnedAppliance>> SecureTrustStore::pinFor(QString identity)
{
    Storage storage = m_storage;
    std::optional<PinnedAppliance> pin = co_await readPin(storage, identity);
    if (pin)
        co_await addToIndex(storage, identity);
    co_return pin;
}

QCoro::Task<> SecureTrustStore::pin(PinnedAppliance appliance)
{
    Storage storage = m_storage;
    co_await storage->write(pinKey(appliance.identity), appliance.toJson());
    co_await addToIndex(storage, appliance.identity);
}

QCoro::Task<QList<PinnedAppliance>> SecureTrustStore::allPins()
{
    Storage storage = m_storage;
    const QStringList index = co_await readIndex(storage);
    QList<PinnedAppliance> pins;
    for (const QString& identity : index) {
        try {
            const std::optional<PinnedAppliance> pin = co_await readPin(storage, identity);
            if (pin)
                pins.append(*pin);
        } catch (const TrustStoreCorruptedException&) {
            // Listed without it; a direct lookup of this device still reports the damage.
        }
    }
    co_return pins;
}

QCoro::Task<> SecureTrustStore::forget(QString identity)
{
    Storage storage = m_storage;
    co_await storage->remove(sessionKey(identity));
    co_await storage->remove(pinKey(identity));
    co_await removeFromIndex(storage, identity);
    const std::optional<KnownEndpoint> last = co_await readLastEndpoint(storage);
    if (last && last->identity == identity)
        co_await storage->remove(lastEndpointKey());
}

QCoro::Task<std::optional<DeviceSession>> SecureTrustStore::sessionFor(QString identity)
{
    Storage storage = m_storage;
    const QString text = co_await readText(storage, sessionKey(identity));
    if (text.isEmpty())
        co_return std::nullopt;
    co_return DeviceSession::tryDecode(text);
}

QCoro::Task<> SecureTrustStore::saveSession(DeviceSession session)
{
    Storage storage = m_storage;
    co_await storage->write(sessionKey(session.identity), session.toJson());
}

QCoro::Task<> SecureTrustStore::forgetSession(QString identity)
{
    Storage storage = m_storage;
    co_await storage->remove(sessionKey(identity));
}

QCoro::Task<std::optional<KnownEndpoint>> SecureTrustStore::lastEndpoint()
{
    Storage storage = m_storage;
    co_return co_await readLastEndpoint(storage);
}

QCoro::Task<> SecureTrustStore::rememberEndpoint(KnownEndpoint endpoint)
{
    Storage storage = m_storage;
    co_await storage->write(lastEndpointKey(), endpoint.toJson());
}

} // namespace mebrix::trust
