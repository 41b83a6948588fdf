#pragma once

#include "discovery/appliance_peer.h"

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <chrono>
#include <exception>

namespace mebrix::discovery {

// Why a search ended early: the error's type name and message for logs and screens, and the
// exception itself for friendly-error mapping (rethrow it to dispatch on its type).
struct DiscoveryFailure {
    QString typeName;
    QString message;
    std::exception_ptr error;
};

// One way of finding appliances. A search is an event stream: peerFound for every new or changed
// peer, failed at most once, and finished exactly once when the stream closes (time-out, stop(),
// or after a failure). Signals come from the event loop, never from inside discover().
// Cancelling = disconnecting from the signals and calling stop().
class DiscoveryService : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DiscoveryService)

public:
    using QObject::QObject;
    ~DiscoveryService() override;

    // Starts a search that ends after `timeout`. Throws DiscoveryStateError while one runs.
    virtual void discover(std::chrono::milliseconds timeout) = 0;
    // Ends the search; completes once sockets and browser are closed. Emits finished() when
    // the stream was still open. Harmless when idle.
    virtual QCoro::Task<void> stop() = 0;
    virtual bool isRunning() const = 0;
    // Name of the service for logs ("weg.fehler").
    virtual QString typeName() const = 0;

Q_SIGNALS:
    void peerFound(const mebrix::discovery::AppliancePeer& peer);
    void failed(const mebrix::discovery::DiscoveryFailure& failure);
    void finished();
};

} // namespace mebrix::discovery

Q_DECLARE_METATYPE(mebrix::discovery::DiscoveryFailure)
