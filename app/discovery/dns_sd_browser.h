#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace mebrix::discovery {

// A service instance as the platform's DNS-SD browser reports it.
struct DnsSdService {
    // Instance label, e.g. "Mebrix Raum 2" (may be empty when the platform gave none).
    QString name;
    // Service type, e.g. "_mebrix._tcp" (possibly with a trailing dot or ".local").
    QString type;
    // Target host name, possibly with a trailing dot; may be empty.
    QString host;
    std::optional<int> port;
    // IP address texts the platform resolved together with the service; may be empty.
    QStringList addresses;
    // TXT entries; a value may be absent (an entry without "=").
    QMap<QString, std::optional<QByteArray>> txt;
};

enum class DnsSdStatus { Found, Lost };

// One running browse. Until listen() is called, changes only update knownServices(); after it,
// every change is a serviceChanged signal. failed() reports a browser error during the browse.
class DnsSdDiscovery : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DnsSdDiscovery)

public:
    using QObject::QObject;
    ~DnsSdDiscovery() override;

    virtual QList<DnsSdService> knownServices() const = 0;
    virtual void listen() = 0;
    // Ends the browse. Throws DnsSdException when the platform reports an error.
    virtual QCoro::Task<void> stop() = 0;

Q_SIGNALS:
    void serviceChanged(
        const mebrix::discovery::DnsSdService& service, mebrix::discovery::DnsSdStatus status);
    void failed(const QString& message);
};

// The platform's DNS service-discovery browser (Avahi on Linux, DnsServiceBrowse on Windows).
class DnsSdBrowser {
public:
    virtual ~DnsSdBrowser();

    // Starts browsing for `type` with resolution of every instance. Never blocks the calling
    // thread. Throws DnsSdException when the browser is missing or refuses.
    virtual QCoro::Task<std::unique_ptr<DnsSdDiscovery>> startDiscovery(const QString& type) = 0;
};

// The browser of this platform.
std::unique_ptr<DnsSdBrowser> createPlatformDnsSdBrowser();

} // namespace mebrix::discovery

Q_DECLARE_METATYPE(mebrix::discovery::DnsSdService)
