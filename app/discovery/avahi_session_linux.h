#pragma once

#include "discovery/dns_sd_browser.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;
class QThreadPool;

namespace mebrix::discovery {

class AvahiDnsSdDiscovery;

// The Avahi objects of one browse, shared by the UI thread and Avahi's poll thread.
//
// libavahi-client talks to the daemon over D-Bus with blocking calls (connecting, creating and
// freeing browsers), so open() and the destructor run on worker threads only; browse and resolve
// callbacks run on Avahi's own poll thread and reach the UI thread as queued calls to the
// receiver. The receiver is cleared under the relay mutex before it is destroyed, so a callback
// never posts to a dead object.
class AvahiSession final {
public:
    AvahiSession() = default;
    ~AvahiSession();
    AvahiSession(const AvahiSession&) = delete;
    AvahiSession& operator=(const AvahiSession&) = delete;

    // Threads for the blocking D-Bus work; never waited for at exit.
    static QThreadPool* workerPool();

    // Connects to the daemon and starts browsing `type` with resolution. Returns the error text,
    // empty on success. Blocking: worker threads only.
    QString open(const QString& type);

    void setReceiver(AvahiDnsSdDiscovery* receiver);

    // Poll-thread side.
    void relayService(const DnsSdService& service, DnsSdStatus status);
    void relayFailure(const QString& message);
    void itemNew(int interface, int protocol, const char* name, const char* type, const char* domain);
    void itemRemoved(int interface, int protocol, const char* name, const char* type, const char* domain);
    AvahiClient* client() const { return m_client; }

private:
    using ItemKey = std::tuple<int, int, QByteArray, QByteArray, QByteArray>;

    std::mutex m_relayMutex;
    AvahiDnsSdDiscovery* m_receiver = nullptr;

    AvahiThreadedPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
    AvahiServiceBrowser* m_browser = nullptr;
    bool m_pollRunning = false;
    // Touched only on the poll thread (or before it starts / after it stopped).
    std::map<ItemKey, AvahiServiceResolver*> m_resolvers;
};

} // namespace mebrix::discovery
