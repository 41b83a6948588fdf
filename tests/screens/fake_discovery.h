#pragma once

// A search the test drives by hand: real multicast cannot run in the root network namespace, and
// the gate's decisions need peers at chosen moments (the real searches are tested in
// tests/discovery inside network namespaces).

#include "discovery/discovery_service.h"

#include <QPointer>
#include <QTimer>

namespace mebrix::testing {

class FakeDiscovery final : public discovery::DiscoveryService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeDiscovery)
public:
    FakeDiscovery() = default;

    void discover(std::chrono::milliseconds timeout) override
    {
        m_running = true;
        ++m_starts;
        m_timeout = timeout;
    }
    QCoro::Task<void> stop() override
    {
        ++m_stops;
        end();
        co_return;
    }
    bool isRunning() const override { return m_running; }
    QString typeName() const override { return QStringLiteral("FakeDiscovery"); }

    void offer(const discovery::AppliancePeer& peer) { Q_EMIT peerFound(peer); }
    void end()
    {
        if (!m_running)
            return;
        m_running = false;
        Q_EMIT finished();
    }
    void fail(std::exception_ptr error)
    {
        Q_EMIT failed(
            discovery::DiscoveryFailure { QStringLiteral("FakeError"), QStringLiteral("kaputt"), error });
        end();
    }

    int starts() const { return m_starts; }
    int stops() const { return m_stops; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

private:
    bool m_running = false;
    int m_starts = 0;
    int m_stops = 0;
    std::chrono::milliseconds m_timeout { 0 };
};

// Hands out fake searches and remembers them, newest last.
struct FakeDiscoveries {
    QList<QPointer<FakeDiscovery>> made;

    std::function<std::unique_ptr<discovery::DiscoveryService>()> factory()
    {
        return [this] {
            auto search = std::make_unique<FakeDiscovery>();
            made.append(search.get());
            return std::unique_ptr<discovery::DiscoveryService>(std::move(search));
        };
    }
    FakeDiscovery* last() const { return made.isEmpty() ? nullptr : made.last().data(); }
};

} // namespace mebrix::testing
