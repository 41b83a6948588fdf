#pragma once

#include "settings/key_value_store.h"
#include "trust/trust_store.h"

#include <QStringList>
#include <memory>

namespace mebrix::trust {

// The trust store over a key-value store (in production the OS credential storage, see
// createTrustStore). Holds nothing in memory: every call reads the storage again, and each
// operation is a plain sequence of reads, writes and deletes without a transaction.
//
//   SecureTrustStore store(std::make_shared<settings::InMemoryKeyValueStore>());
//   co_await store.pin(appliance);
//   auto pin = co_await store.pinFor(appliance.identity);
class SecureTrustStore final : public TrustStore {
public:
    explicit SecureTrustStore(std::shared_ptr<settings::KeyValueStore> storage);

    QCoro::Task<std::optional<PinnedAppliance>> pinFor(QString identity) override;
    QCoro::Task<> pin(PinnedAppliance appliance) override;
    QCoro::Task<QList<PinnedAppliance>> allPins() override;
    QCoro::Task<> forget(QString identity) override;

    QCoro::Task<std::optional<DeviceSession>> sessionFor(QString identity) override;
    QCoro::Task<> saveSession(DeviceSession session) override;
    QCoro::Task<> forgetSession(QString identity) override;

    QCoro::Task<std::optional<KnownEndpoint>> lastEndpoint() override;
    QCoro::Task<> rememberEndpoint(KnownEndpoint endpoint) override;

    // The index as stored: lines trimmed, empty lines and repeats dropped.
    static QStringList parseIndex(const QString& text);

private:
    std::shared_ptr<settings::KeyValueStore> m_storage;
};

} // namespace mebrix::trust
