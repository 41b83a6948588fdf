#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>

namespace mebrix::discovery {

// One resource record of an mDNS message, as far as discovery needs it.
struct DnsRecord {
    enum Type : quint16 { A = 1, PTR = 12, TXT = 16, SRV = 33 };

    // Owner name: labels joined with ".", no trailing dot, case kept.
    QString name;
    quint16 type = 0;
    quint32 ttl = 0;
    // PTR or SRV target, else empty.
    QString target;
    // SRV port, else 0.
    int port = 0;
    // A record address in dotted decimal, else empty.
    QString address;
    QMap<QString, QString> txt;

    friend bool operator==(const DnsRecord&, const DnsRecord&) = default;
};

// The small DNS message codec of the query discovery: IPv4, PTR/SRV/TXT/A only.
namespace mdns {
inline constexpr char groupAddress[] = "224.0.0.251";
inline constexpr quint16 port = 5353;
inline constexpr char serviceType[] = "_mebrix._tcp.local";
inline constexpr char serviceTypeForLog[] = "_mebrix._tcp";

// The PTR question for the service type, asking for unicast answers (QU bit).
QByteArray buildServiceQuery();

// A name in DNS label form; empty labels and labels of 64 bytes or more are left out.
QByteArray encodeName(const QString& name = QString::fromLatin1(serviceType));

// The records of one message in message order. Never throws: whatever is malformed ends
// parsing early or gives no records at all. Questions and answers are parsed alike.
QList<DnsRecord> parseRecords(const QByteArray& message) noexcept;
} // namespace mdns

} // namespace mebrix::discovery
