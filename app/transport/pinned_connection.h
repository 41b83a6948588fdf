#pragma once

#include <QString>
#include <optional>

namespace mebrix::transport {

// Everything an authorized request needs; the pairing service builds it for every other client.
struct PinnedConnection {
    QString host; // where the TCP connection goes: an IP address or a host name
    int port = 0;
    std::optional<QString> sni; // server name for TLS and the Host header, or none
    QString fingerprint; // the pinned SHA-256 of the appliance's certificate
    QString token; // bearer token of the signed-in user

    // The name presented in TLS and in the Host header.
    QString serverName() const { return sni && !sni->isEmpty() ? *sni : host; }
};

} // namespace mebrix::transport
