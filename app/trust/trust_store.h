#pragma once

#include "trust/device_session.h"
#include "trust/known_endpoint.h"
#include "trust/pinned_appliance.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace mebrix::trust {

// What the app knows about paired devices, kept across runs: pins, sign-ins and the endpoint
// used last. Every operation may throw TrustStoreUnavailableException when the storage fails.
class TrustStore {
public:
    virtual ~TrustStore() = default;

    // None when no pin is stored. Throws TrustStoreCorruptedException when one is stored but
    // unreadable; a readable one puts its identity back into the index when it was missing.
    virtual QCoro::Task<std::optional<PinnedAppliance>> pinFor(QString identity) = 0;
    virtual QCoro::Task<> pin(PinnedAppliance appliance) = 0;
    // The pins of the index, in its order; unreadable and missing ones are skipped.
    virtual QCoro::Task<QList<PinnedAppliance>> allPins() = 0;
    // Drops session, pin and index entry, and the last endpoint when it belongs to `identity`.
    virtual QCoro::Task<> forget(QString identity) = 0;

    // None when absent or unreadable.
    virtual QCoro::Task<std::optional<DeviceSession>> sessionFor(QString identity) = 0;
    virtual QCoro::Task<> saveSession(DeviceSession session) = 0;
    virtual QCoro::Task<> forgetSession(QString identity) = 0;

    // None when absent or unreadable.
    virtual QCoro::Task<std::optional<KnownEndpoint>> lastEndpoint() = 0;
    virtual QCoro::Task<> rememberEndpoint(KnownEndpoint endpoint) = 0;
};

} // namespace mebrix::trust
