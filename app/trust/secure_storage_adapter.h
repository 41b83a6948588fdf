#pragma once

#include "settings/key_value_store.h"

#include <QString>

namespace mebrix::trust {

// A key-value store on the OS credential storage (through qtkeychain: the Secret Service on
// Linux, the Credential Manager on Windows). Every operation is an asynchronous job awaited on
// the event loop. Any failure of the storage throws TrustStoreUnavailableException; there is
// never a fallback to a plaintext file. Values are never logged.
//
//   SecureStorageAdapter storage;
//   co_await storage.write(u"session.v1.box"_s, json);
//   std::optional<QString> value = co_await storage.read(u"session.v1.box"_s);
class SecureStorageAdapter final : public settings::KeyValueStore {
public:
    // `service` groups the entries in the credential storage; tests pass their own.
    explicit SecureStorageAdapter(QString service = defaultService());

    static QString defaultService();
    const QString& service() const { return m_service; }

    // None when the entry does not exist.
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    // Removing an entry that does not exist succeeds.
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

} // namespace mebrix::trust
