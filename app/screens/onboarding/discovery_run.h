#pragma once

#include "discovery/discovery_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

namespace mebrix::screens {

// Makes the search a screen runs; the default is the combined platform and query search.
using DiscoveryFactory = std::function<std::unique_ptr<discovery::DiscoveryService>()>;
DiscoveryFactory defaultDiscoveryFactory();

// A screen's network search: the service (created on first use) and the screen's subscription to
// it. Cancelling drops the subscription only; stopping ends the search. When the run goes away
// with its screen it cancels, stops the search and deletes the service once it has stopped, so a
// stop still in flight never resumes into a deleted service.
//
//   m_search.subscribe(this, [this](const AppliancePeer& p) { … }, [this] { … }, [this](auto&) { … });
//   m_search.start(std::chrono::seconds(8));
class DiscoveryRun {
public:
    using PeerHandler = std::function<void(const discovery::AppliancePeer&)>;
    using EndHandler = std::function<void()>;
    using FailureHandler = std::function<void(const discovery::DiscoveryFailure&)>;

    explicit DiscoveryRun(DiscoveryFactory factory = {});
    ~DiscoveryRun();
    DiscoveryRun(const DiscoveryRun&) = delete;
    DiscoveryRun& operator=(const DiscoveryRun&) = delete;

    // Replaces the subscription; handlers run with `context` and never after it is gone.
    void subscribe(QObject* context, PeerHandler onPeer, EndHandler onFinished, FailureHandler onFailed);
    bool isSubscribed() const { return !m_subscription.isEmpty(); }
    // Starts a search; a refused start (one still runs) throws like DiscoveryService::discover.
    void start(std::chrono::milliseconds timeout);
    void cancel();
    // Ends the running search (nothing when none was ever made) and completes once it has ended.
    QCoro::Task<> stop();
    // stop() without waiting.
    void stopSoon();

    // Null until the first subscribe or start.
    discovery::DiscoveryService* service() const { return m_service.get(); }

private:
    discovery::DiscoveryService* ensureService();

    DiscoveryFactory m_factory;
    std::unique_ptr<discovery::DiscoveryService> m_service;
    QList<QMetaObject::Connection> m_subscription;
};

} // namespace mebrix::screens
