#pragma once

#include "trust/trust_store.h"

namespace mebrix::testing {

// A trust store that holds nothing and keeps nothing, for screens whose test never pairs, pins or
// signs out.
class EmptyTrustStore final : public trust::TrustStore {
public:
    QCoro::Task<std::optional<trust::PinnedAppliance>> pinFor(QString) override { co_return std::nullopt; }
    QCoro::Task<> pin(trust::PinnedAppliance) override { co_return; }
    QCoro::Task<QList<trust::PinnedAppliance>> allPins() override { co_return {}; }
    QCoro::Task<> forget(QString) override { co_return; }
    QCoro::Task<std::optional<trust::DeviceSession>> sessionFor(QString) override { co_return std::nullopt; }
    QCoro::Task<> saveSession(trust::DeviceSession) override { co_return; }
    QCoro::Task<> forgetSession(QString) override { co_return; }
    QCoro::Task<std::optional<trust::KnownEndpoint>> lastEndpoint() override { co_return std::nullopt; }
    QCoro::Task<> rememberEndpoint(trust::KnownEndpoint) override { co_return; }
};

} // namespace mebrix::testing
