#pragma once

// A trust store over an in-memory one that counts look-ups and can hold session reads until the
// test releases them, so that a race (a peer offered while another is being considered) happens
// at a moment the test chooses.

#include "settings/key_value_store.h"
#include "trust/secure_trust_store.h"

#include <QCoro/QCoroSignal>
#include <QObject>

namespace mebrix::testing {

class Gate final : public QObject {
    Q_OBJECT
public:
    bool closed = false;
    // Reads that pass before the gate holds.
    int passFirst = 0;
    void open()
    {
        closed = false;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

class GatedTrustStore final : public trust::TrustStore {
public:
    GatedTrustStore()
        : m_inner(std::make_shared<settings::InMemoryKeyValueStore>())
    {
    }

    Gate sessionGate;
    int sessionReads = 0;
    int endpointsRemembered = 0;

    QCoro::Task<std::optional<trust::PinnedAppliance>> pinFor(QString identity) override
    {
        co_return co_await m_inner.pinFor(identity);
    }
    QCoro::Task<> pin(trust::PinnedAppliance appliance) override { co_await m_inner.pin(appliance); }
    QCoro::Task<QList<trust::PinnedAppliance>> allPins() override { co_return co_await m_inner.allPins(); }
    QCoro::Task<> forget(QString identity) override { co_await m_inner.forget(identity); }
    QCoro::Task<std::optional<trust::DeviceSession>> sessionFor(QString identity) override
    {
        ++sessionReads;
        if (sessionGate.closed && sessionReads > sessionGate.passFirst)
            co_await qCoro(&sessionGate, &Gate::opened);
        co_return co_await m_inner.sessionFor(identity);
    }
    QCoro::Task<> saveSession(trust::DeviceSession session) override
    {
        co_await m_inner.saveSession(session);
    }
    QCoro::Task<> forgetSession(QString identity) override { co_await m_inner.forgetSession(identity); }
    QCoro::Task<std::optional<trust::KnownEndpoint>> lastEndpoint() override
    {
        co_return co_await m_inner.lastEndpoint();
    }
    QCoro::Task<> rememberEndpoint(trust::KnownEndpoint endpoint) override
    {
        ++endpointsRemembered;
        co_await m_inner.rememberEndpoint(endpoint);
    }

private:
    trust::SecureTrustStore m_inner;
};

} // namespace mebrix::testing
