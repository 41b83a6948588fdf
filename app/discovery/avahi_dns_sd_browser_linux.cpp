#include "discovery/avahi_dns_sd_browser_linux.h"

#include "discovery/avahi_dns_sd_discovery_linux.h"
#include "discovery/avahi_session_linux.h"
#include "discovery/discovery_errors.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace mebrix::discovery {

QCoro::Task<std::unique_ptr<DnsSdDiscovery>> AvahiDnsSdBrowser::startDiscovery(const QString& type)
{
    auto session = std::make_shared<AvahiSession>();
    // The receiver exists before the poll thread starts, so no early answer is lost.
    auto discovery = std::make_unique<AvahiDnsSdDiscovery>(session);
    // Only the worker and the discovery hold the session: its last owner must never be this
    // thread, because freeing it may wait for the daemon. (The future is made outside the
    // co_await expression: GCC 12 mishandles temporaries with captures inside one.)
    QFuture<QString> opening
        = QtConcurrent::run(AvahiSession::workerPool(), [session = std::move(session), type]() mutable {
              QString result = session->open(type);
              session.reset();
              return result;
          });
    const QString error = co_await opening;
    if (!error.isEmpty())
        throw DnsSdException(QStringLiteral("Avahi: ") + error);
    co_return std::unique_ptr<DnsSdDiscovery>(std::move(discovery));
}

std::unique_ptr<DnsSdBrowser> createPlatformDnsSdBrowser()
{
    return std::make_unique<AvahiDnsSdBrowser>();
}

} // namespace mebrix::discovery
