#pragma once

#include "discovery/appliance_peer.h"
#include "discovery/mdns_codec.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace mebrix::discovery {

// The records of one query search, joined across packets (a SRV may come in one packet and its A
// record in the next). Keyed by name; nothing is ever removed, TTL-0 goodbyes are ignored.
class MdnsRecordCollection final {
public:
    // Takes the records of one packet and returns every peer that became complete or changed,
    // in the order the instances were first seen.
    QList<AppliancePeer> add(const QList<DnsRecord>& records);

    // Number of distinct peers reported so far.
    int reportedCount() const { return int(m_reported.size()); }

private:
    void addInstance(const QString& name);

    QStringList m_instances;
    QHash<QString, QString> m_srvHost;
    QHash<QString, int> m_srvPort;
    QHash<QString, PeerAttributes> m_txt;
    QHash<QString, QStringList> m_addresses;
    QHash<QString, AppliancePeer> m_reported;
};

} // namespace mebrix::discovery
