#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>
#include <optional>

namespace mebrix::trust {

// The endpoint connected to last, tried first at the next start.
//
// JSON: {"v":1,"identity":"box","name":"Box","host":"192.0.2.7","port":8443,"sni":"box.local"}
struct KnownEndpoint {
    QString identity;
    QString name;
    // The address actually connected to.
    QString host;
    int port = 0;
    std::optional<QString> sni;

    // The attributes a peer made from this endpoint carries: "name", "device" = identity, and
    // "pin-sni" when there is a server name. The peer type's toPeer uses them with name, host,
    // port and an address list holding only the host.
    QMap<QString, QString> peerAttributes() const;

    QString toJson() const;
    // None unless: a JSON object; "identity" and "host" non-empty; "port" a whole number in
    // 1..65535. "name" falls back to the identity, "sni" to none.
    static std::optional<KnownEndpoint> tryFrom(const QJsonValue& value);
    static std::optional<KnownEndpoint> tryDecode(const QString& text);

    bool operator==(const KnownEndpoint&) const = default;
};

} // namespace mebrix::trust
