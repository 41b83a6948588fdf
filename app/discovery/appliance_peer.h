#pragma once

#include <QDebug>
#include <QHashFunctions>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace mebrix::discovery {

// TXT attribute map of a peer ("name", "device", "fp", "pin-sni", …).
using PeerAttributes = QMap<QString, QString>;

// An appliance found on the network or typed in. A plain value: copied freely, never changed.
struct AppliancePeer {
    // Instance name, normally "<label>._mebrix._tcp.local".
    QString name;
    // Host name or address to connect to.
    QString host;
    int port = 0;
    // IPv4 address texts; may be empty.
    QStringList addresses;
    PeerAttributes attributes;

    // The instance label when the name has one, else the advertised "name", else the whole name.
    QString displayName() const;
    // name|host|port: identifies one advertised endpoint.
    QString key() const;
    // The advertised certificate fingerprint ("fp", else "fingerprint"), as advertised.
    std::optional<QString> advertisedFingerprint() const;

    AppliancePeer copyWith(std::optional<QStringList> newAddresses,
        std::optional<PeerAttributes> newAttributes = std::nullopt) const;

    // "AppliancePeer(<display name>, host:port, addresses=[…], txt={…})"
    QString toString() const;

    // Equal endpoint and equal sets of addresses and attributes (address order does not count).
    friend bool operator==(const AppliancePeer& a, const AppliancePeer& b);
    friend bool operator!=(const AppliancePeer& a, const AppliancePeer& b) { return !(a == b); }
};

size_t qHash(const AppliancePeer& peer, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const AppliancePeer& peer);

} // namespace mebrix::discovery

Q_DECLARE_METATYPE(mebrix::discovery::AppliancePeer)
