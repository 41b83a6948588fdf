/*
 * Joins the records of many packets into peers. The first pass files the records in tables keyed
 * by name; the second goes through the known instances, assembles those with a host and a port,
 * and returns the ones that differ from what was last reported.
 */
#include "discovery/mdns_record_collection.h"

namespace mebrix::discovery {

void MdnsRecordCollection::addInstance(const QString& name)
{
    if (!m_instances.contains(name))
        m_instances.append(name);
}

QList<AppliancePeer> MdnsRecordCollection::add(const QList<DnsRecord>& records)
{
    for (const DnsRecord& record : records) {
        if (record.ttl == 0)
            continue;
        switch (record.type) {
        case DnsRecord::PTR:
            if (!record.target.isEmpty())
                addInstance(record.target);
            break;
        case DnsRecord::A: {
            // Addresses pile up per host, while a newer SRV or TXT replaces the older one.
            QStringList& addresses = m_addresses[record.name];
            if (!addresses.contains(record.address))
                addresses.append(record.address);
            break;
        }
        case DnsRecord::SRV:
            addInstance(record.name);
            m_srvHost.insert(record.name, record.target);
            m_srvPort.insert(record.name, record.port);
            break;
        case DnsRecord::TXT:
            m_txt.insert(record.name, record.txt);
            break;
        default:
            break;
        }
    }

    QList<AppliancePeer> changed;
    for (const QString& instance : std::as_const(m_instances)) {
        const auto host = m_srvHost.constFind(instance);
        const int port = m_srvPort.value(instance, 0);
        // Without an SRV record, or with port 0, the instance waits for a later packet.
        if (host == m_srvHost.constEnd() || port == 0)
            continue;
        // Addresses are found through the SRV host, so a peer may come out without any and again
        // once its A record arrives.
        AppliancePeer peer { instance, *host, port, m_addresses.value(*host), m_txt.value(instance) };
        const auto last = m_reported.constFind(instance);
        if (last != m_reported.constEnd() && *last == peer)
            continue;
        m_reported.insert(instance, peer);
        changed.append(std::move(peer));
    }
    return changed;
}

} // namespace mebrix::discovery
