#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace mebrix::discovery {

// Resolves a host name to IPv4 address texts and calls `done` once, unless `context` is
// destroyed first (then never). Replaceable in tests.
using HostResolver = std::function<void(
    const QString& host, QObject* context, std::function<void(const QStringList&)> done)>;

// One name lookup with a time limit, awaitable from a coroutine.
class HostLookup final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostLookup)

public:
    explicit HostLookup(HostResolver resolver = {}, QObject* parent = nullptr);

    // The system's resolver (QHostInfo), IPv4 results only.
    static void systemResolver(
        const QString& host, QObject* context, std::function<void(const QStringList&)> done);

    // The addresses, or none when the lookup failed or took longer than `limit`.
    QCoro::Task<std::optional<QStringList>> lookUp(const QString& host, std::chrono::milliseconds limit);

Q_SIGNALS:
    void resolved(const QStringList& addresses);

private:
    HostResolver m_resolver;
    std::optional<QStringList> m_result;
};

} // namespace mebrix::discovery
