/*
 * Keeps the values in a hash for the lifetime of the object, and its coroutines finish without
 * suspending, so a result is ready when the call returns.
 */
#include "settings/key_value_store.h"

namespace mebrix::settings {

QCoro::Task<std::optional<QString>> InMemoryKeyValueStore::read(QString key)
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> InMemoryKeyValueStore::write(QString key, QString value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> InMemoryKeyValueStore::remove(QString key)
{
    m_values.remove(key);
    co_return;
}

} // namespace mebrix::settings
