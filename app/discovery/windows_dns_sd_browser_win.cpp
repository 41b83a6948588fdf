// DNS-SD through the Windows DNS client (DnsServiceBrowse / DnsServiceResolve, Windows 10 1903
// and later, dnsapi.lib). Callbacks arrive on the system's thread pool and reach the UI thread as
// queued calls, the same way as the Avahi backend's.
#include "discovery/dns_sd_browser.h"

#include "discovery/discovery_errors.h"

#ifdef Q_OS_WIN

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <windns.h>
#include <windows.h>

namespace mebrix::discovery {

namespace {
// The leading dot keeps the cut clear of the instance name: the text before this mark is what the
// user sees.
const QString typeSuffix = QStringLiteral("._mebrix._tcp");

class WindowsDnsSdDiscovery;

// A null pointer becomes an empty string, so callers can test the fields of a Windows record with
// isEmpty().
QString fromWide(PCWSTR text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// One resolve request. The system writes its cancel handle; the completion callback owns a
// ResolveContext and deletes it, so the state lives until both are done with it.
struct ResolveState {
    // Key in Session::resolves and also the buffer the resolve request's QueryName points into, so
    // it must not change while the request runs.
    std::wstring instance;
    DNS_SERVICE_CANCEL cancel {};
};

// Shared by the UI thread and the thread-pool callbacks. The browse request holds one
// reference until its final (cancelled) callback; each resolve holds one in its context.
struct Session : std::enable_shared_from_this<Session> {
    // Guards receiver, stopping, browseReference and resolves. It is not recursive: release it
    // before calling startResolve(), which takes it again.
    std::mutex mutex;
    // Not owned. Set by the discovery's constructor and cleared in cancel(), both under the mutex,
    // so a callback holding the lock never posts to a destroyed object.
    WindowsDnsSdDiscovery* receiver = nullptr;
    // Goes from false to true once. From then on callbacks relay nothing and no new resolve
    // starts.
    bool stopping = false;
    // The type as the caller gave it, without the ".local" that queryName may gain; copied into
    // each reported service.
    QString type;
    std::wstring queryName; // must outlive the browse request
    DNS_SERVICE_CANCEL browseCancel {};
    // A deliberate cycle: the session keeps itself alive because the system holds only a raw
    // pointer to it. It must be cleared on the final callback or when the browse fails to start,
    // or the session leaks.
    std::shared_ptr<Session> browseReference;
    // Holds an entry only while that instance's resolve is under way, which is how repeated
    // announcements are recognised.
    std::map<std::wstring, std::shared_ptr<ResolveState>> resolves; // by instance name

    // The caller holds the mutex.
    void relayService(const DnsSdService& service, DnsSdStatus status);
    void relayFailure(const QString& message);
};

struct ResolveContext {
    std::shared_ptr<Session> session;
    std::shared_ptr<ResolveState> state;
};

// Takes the instance name from a full DNS name: "Raum 1._mebrix._tcp.local." loses its trailing
// dot, the suffix is found at 6, and the name is "Raum 1". Without the suffix, or with nothing
// before it, the whole text is kept. Both Found and Lost go through here, so their names match in
// deliver().
DnsSdService serviceNamed(const QString& fullName, const QString& type)
{
    QString full = fullName;
    while (full.endsWith(u'.'))
        full.chop(1);
    const qsizetype at = full.indexOf(typeSuffix, 0, Qt::CaseInsensitive);
    DnsSdService service;
    service.name = at > 0 ? full.left(at) : full;
    service.type = type;
    return service;
}

// The UI-thread side of a search. The present services and their order are touched only here,
// through queued calls, and so need no lock.
class WindowsDnsSdDiscovery final : public DnsSdDiscovery {
public:
    explicit WindowsDnsSdDiscovery(std::shared_ptr<Session> session)
        : m_session(std::move(session))
    {
        std::lock_guard lock(m_session->mutex);
        m_session->receiver = this;
    }

    ~WindowsDnsSdDiscovery() override { cancel(); }

    // Lists services in the order they first appeared; the hash alone has no stable order.
    QList<DnsSdService> knownServices() const override
    {
        QList<DnsSdService> services;
        for (const QString& name : m_order)
            services.append(m_present.value(name));
        return services;
    }

    void listen() override { m_listening = true; }

    // Detaches from the session even when it then throws, so a failed stop cannot be retried; a
    // second call finds no session and succeeds.
    QCoro::Task<void> stop() override
    {
        const DNS_STATUS status = cancel();
        if (status != ERROR_SUCCESS && status != ERROR_CANCELLED)
            throw DnsSdException(QStringLiteral("DnsServiceBrowseCancel: Fehler %1").arg(status));
        co_return;
    }

    void deliver(DnsSdService service, DnsSdStatus status)
    {
        // A repeated Found replaces the stored details but keeps the service's place in the order.
        if (status == DnsSdStatus::Found) {
            if (!m_present.contains(service.name))
                m_order.append(service.name);
            m_present.insert(service.name, service);
        } else {
            const auto it = m_present.constFind(service.name);
            if (it != m_present.constEnd()) {
                // A goodbye carries only name and type, so the stored entry is copied out to
                // report host, port and TXT as well. The copy must come before erase(), which
                // invalidates the iterator. An unknown name is passed on as it came.
                service = *it;
                m_present.erase(it);
                m_order.removeOne(service.name);
            }
        }
        // Before listen() changes are only recorded; a caller reads those from knownServices().
        if (m_listening)
            Q_EMIT serviceChanged(service, status);
    }

    void deliverFailure(const QString& message)
    {
        if (m_listening)
            Q_EMIT failed(message);
    }

private:
    // Cancelling returns at once; the final callbacks drop their references later. The
    // cancel calls run outside the lock in case the system calls back on this thread.
    DNS_STATUS cancel()
    {
        if (!m_session)
            return ERROR_SUCCESS;
        DNS_SERVICE_CANCEL browse {};
        // Shared references keep the states valid outside the lock, where a completion may erase
        // its map entry at the same moment.
        std::vector<std::shared_ptr<ResolveState>> resolving;
        bool cancelNow = false;
        {
            std::lock_guard lock(m_session->mutex);
            m_session->receiver = nullptr;
            // Already set when the browse failed to start; then there is no request to cancel.
            if (!m_session->stopping) {
                m_session->stopping = true;
                cancelNow = true;
                browse = m_session->browseCancel;
                for (const auto& [name, state] : m_session->resolves)
                    resolving.push_back(state);
            }
        }
        DNS_STATUS result = ERROR_SUCCESS;
        if (cancelNow) {
            // Only the browse status is returned; results of the resolve cancels are dropped.
            result = DnsServiceBrowseCancel(&browse);
            for (const auto& state : resolving)
                DnsServiceResolveCancel(&state->cancel);
        }
        // Makes a later cancel() a no-op, as when the destructor follows stop(). The session
        // itself lives on until the system's last callback.
        m_session.reset();
        return result;
    }

    std::shared_ptr<Session> m_session;
    QHash<QString, DnsSdService> m_present;
    QStringList m_order;
    bool m_listening = false;
};

void Session::relayService(const DnsSdService& service, DnsSdStatus status)
{
    if (!receiver)
        return;
    WindowsDnsSdDiscovery* target = receiver;
    // Queued with the target as context, so Qt runs it on the target's thread and discards it if
    // the target is destroyed first. Service and status are captured by copy.
    QMetaObject::invokeMethod(
        target, [target, service, status] { target->deliver(service, status); }, Qt::QueuedConnection);
}

void Session::relayFailure(const QString& message)
{
    if (!receiver)
        return;
    WindowsDnsSdDiscovery* target = receiver;
    QMetaObject::invokeMethod(
        target, [target, message] { target->deliverFailure(message); }, Qt::QueuedConnection);
}

VOID WINAPI resolveCompleted(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance)
{
    // Takes ownership at once, so the context is freed on every path, and keeps the session alive
    // until the lock below is released.
    const std::unique_ptr<ResolveContext> owned(static_cast<ResolveContext*>(context));
    Session& session = *owned->session;
    {
        std::lock_guard lock(session.mutex);
        // A failed or late resolve reports nothing but still removes its entry below.
        if (status == ERROR_SUCCESS && instance && !session.stopping) {
            DnsSdService service = serviceNamed(fromWide(instance->pszInstanceName), session.type);
            service.host = fromWide(instance->pszHostName);
            service.port = int(instance->wPort);
            if (instance->ip4Address) {
                // IP4_ADDRESS holds the bytes in network order.
                const auto* b = reinterpret_cast<const quint8*>(instance->ip4Address);
                service.addresses.append(QHostAddress(
                    quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]))
                                             .toString());
            }
            for (DWORD i = 0; i < instance->dwPropertyCount; ++i) {
                const QString key = fromWide(instance->keys ? instance->keys[i] : nullptr);
                if (key.isEmpty())
                    continue;
                // A key without a value stays distinct from a key with an empty one.
                const PWSTR value = instance->values ? instance->values[i] : nullptr;
                service.txt.insert(key,
                    value ? std::optional<QByteArray>(fromWide(value).toUtf8())
                          : std::optional<QByteArray>());
            }
            session.relayService(service, DnsSdStatus::Found);
        }
        // A later announcement of the same instance resolves it again.
        session.resolves.erase(owned->state->instance);
    }
    if (instance)
        DnsServiceFreeInstance(instance);
}

// Called without the session lock.
void startResolve(const std::shared_ptr<Session>& session, const std::wstring& instance)
{
    auto state = std::make_shared<ResolveState>();
    state->instance = instance;
    {
        std::lock_guard lock(session->mutex);
        // Two announcements in quick succession lead to one resolve; the second returns here.
        if (session->stopping || session->resolves.count(instance))
            return;
        // Registered before the request starts, since the completion may run before
        // DnsServiceResolve returns. Added later, the entry would miss its erase and block further
        // resolves of this instance.
        session->resolves.emplace(instance, state);
    }
    auto* context = new ResolveContext { session, state };
    DNS_SERVICE_RESOLVE_REQUEST request {};
    request.Version = DNS_QUERY_REQUEST_VERSION1;
    request.InterfaceIndex = 0;
    request.QueryName = const_cast<PWSTR>(state->instance.c_str());
    request.pResolveCompletionCallback = &resolveCompleted;
    request.pQueryContext = context;
    // Only "pending" promises a callback. On any other result the context and the map entry are
    // cleaned up here, so the next announcement can try again.
    if (DnsServiceResolve(&request, &state->cancel) != DNS_REQUEST_PENDING) {
        delete context; // no callback will come
        std::lock_guard lock(session->mutex);
        session->resolves.erase(instance);
    }
}

VOID WINAPI browseCallback(DWORD status, PVOID context, PDNS_RECORD records)
{
    // Valid because browseReference holds the session until the cancelled callback.
    auto* raw = static_cast<Session*>(context);
    // Declared before the lock, like finalReference, so both are released after it: the last
    // reference takes the mutex with it.
    std::shared_ptr<Session> session;
    std::shared_ptr<Session> finalReference;
    std::vector<std::wstring> toResolve;
    {
        std::lock_guard lock(raw->mutex);
        session = raw->shared_from_this();
        if (status == ERROR_CANCELLED) {
            finalReference = std::move(raw->browseReference);
        } else if (status != ERROR_SUCCESS) {
            if (!raw->stopping)
                raw->relayFailure(QStringLiteral("DnsServiceBrowse: Fehler %1").arg(status));
        } else if (!raw->stopping) {
            for (PDNS_RECORD record = records; record; record = record->pNext) {
                // PTR records name the instances; other record types in the answer are skipped, as
                // host, port and TXT come from the resolve.
                if (record->wType != DNS_TYPE_PTR || !record->Data.PTR.pNameHost)
                    continue;
                if (record->dwTtl == 0) // goodbye
                    raw->relayService(
                        serviceNamed(fromWide(record->Data.PTR.pNameHost), raw->type), DnsSdStatus::Lost);
                else
                    toResolve.emplace_back(record->Data.PTR.pNameHost);
            }
        }
    }
    // The names were copied into toResolve, so nothing points into the records any more.
    if (records)
        DnsRecordListFree(records, DnsFreeRecordList);
    // Runs after the lock is released, because startResolve() locks the same mutex.
    for (const std::wstring& instance : toResolve)
        startResolve(session, instance);
}

class WindowsDnsSdBrowser final : public DnsSdBrowser {
public:
    QCoro::Task<std::unique_ptr<DnsSdDiscovery>> startDiscovery(const QString& type) override
    {
        auto session = std::make_shared<Session>();
        session->type = type;
        QString query = type;
        // Brings the type to one form: "_mebrix._tcp." and "_mebrix._tcp.local." both become
        // "_mebrix._tcp.local".
        while (query.endsWith(u'.'))
            query.chop(1);
        if (!query.endsWith(QStringLiteral(".local")))
            query += QStringLiteral(".local");
        session->queryName = query.toStdWString();
        // Created before the browse starts so that a receiver is set when the first callback
        // comes; without one, results are dropped.
        auto discovery = std::make_unique<WindowsDnsSdDiscovery>(session);

        DNS_SERVICE_BROWSE_REQUEST request {};
        request.Version = DNS_QUERY_REQUEST_VERSION1;
        request.InterfaceIndex = 0;
        request.QueryName = session->queryName.c_str();
        request.pBrowseCallback = &browseCallback;
        request.pQueryContext = session.get();
        {
            std::lock_guard lock(session->mutex);
            // Must be in place before the call below, whose callback may arrive at once on another
            // thread.
            session->browseReference = session;
        }
        // Returns at once; results come through the callback on the system's thread pool.
        const DNS_STATUS status = DnsServiceBrowse(&request, &session->browseCancel);
        if (status != DNS_REQUEST_PENDING) {
            {
                std::lock_guard lock(session->mutex);
                session->browseReference.reset();
                // Keeps the discovery's destructor, which runs as the exception leaves, from
                // cancelling a browse that never began.
                session->stopping = true;
            }
            throw DnsSdException(QStringLiteral("DnsServiceBrowse: Fehler %1").arg(status));
        }
        co_return std::unique_ptr<DnsSdDiscovery>(std::move(discovery));
    }
};
} // namespace

std::unique_ptr<DnsSdBrowser> createPlatformDnsSdBrowser()
{
    return std::make_unique<WindowsDnsSdBrowser>();
}

} // namespace mebrix::discovery

#endif // Q_OS_WIN
