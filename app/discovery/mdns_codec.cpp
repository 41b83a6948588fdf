/*
 * Turns the bytes of mDNS packets into records and builds the one question the search sends.
 * Decoding checks the header, skips the questions and then reads the answer, authority and
 * additional records in a single loop, keeping those of the four known types that carry usable
 * data. Names are read against the whole message, because a compressed name may continue at an
 * earlier offset. A record that runs past the message ends the loop, and the records decoded
 * before it are kept.
 */
#include "discovery/mdns_codec.h"

#include <QStringList>

namespace mebrix::discovery::mdns {

namespace {
// Bounds-checked reader over one message. Every read assumes the caller checked the range.
class Message {
public:
    // Keeps a bare pointer into the array, which must outlive this reader unchanged.
    explicit Message(const QByteArray& bytes)
        : m_data(reinterpret_cast<const quint8*>(bytes.constData()))
        , m_size(bytes.size())
    {
    }

    qsizetype size() const { return m_size; }
    quint8 byte(qsizetype at) const { return m_data[at]; }
    quint16 u16(qsizetype at) const { return quint16((m_data[at] << 8) | m_data[at + 1]); }
    quint32 u32(qsizetype at) const
    {
        return (quint32(m_data[at]) << 24) | (quint32(m_data[at + 1]) << 16) | (quint32(m_data[at + 2]) << 8)
            | quint32(m_data[at + 3]);
    }
    QString text(qsizetype at, qsizetype length) const
    {
        // Malformed UTF-8 becomes U+FFFD.
        return QString::fromUtf8(reinterpret_cast<const char*>(m_data + at), length);
    }

    struct Name {
        QString text;
        qsizetype end;
    };

    // Follows compression pointers only backwards (strictly before the pointer) and at most
    // nine times, so neither loops nor forward references can keep it going.
    Name readName(qsizetype position) const
    {
        QStringList labels;
        qsizetype pos = position;
        // Where the record goes on after the name: just behind the first pointer followed. A name
        // whose pointer sits at 46 ends at 48, however far back the jump leads.
        qsizetype endAfterPointer = -1;
        int jumps = 0;
        while (pos < m_size) {
            const quint8 length = byte(pos);
            if (length == 0) {
                ++pos;
                break;
            }
            // Lengths from 192 up have both top bits set and mark a two-byte pointer; 1 to 191 are
            // read as a plain label.
            if (length < 192) {
                // A label cut off by the message end stops the walk; the labels before it still
                // form the name.
                if (pos + 1 + length > m_size)
                    break;
                labels.append(text(pos + 1, length));
                pos += 1 + length;
                continue;
            }
            if (pos + 1 >= m_size)
                break;
            // The low 14 bits are an offset from the message start: for C0 0C, 49152 masked gives
            // 0 and the second byte adds 12, so reading goes on right after the header.
            const qsizetype offset = ((qsizetype(length) * 256) & 0x3FFF) | byte(pos + 1);
            if (jumps >= 9 || offset >= pos)
                break;
            if (endAfterPointer < 0)
                endAfterPointer = pos + 2;
            ++jumps;
            pos = offset;
        }
        return { labels.join(u'.'), endAfterPointer >= 0 ? endAfterPointer : pos };
    }

    QMap<QString, QString> readTxt(qsizetype start, qsizetype length) const
    {
        QMap<QString, QString> entries;
        qsizetype i = start;
        while (i < start + length && i < m_size) {
            const quint8 k = byte(i);
            // An empty entry, or a length byte reaching past the message, is stepped over by one
            // byte.
            if (k == 0 || i + 1 + k > m_size) {
                ++i;
                continue;
            }
            const QString entry = text(i + 1, k);
            i += 1 + k;
            const qsizetype equals = entry.indexOf(u'=');
            // "a=b=c" gives key a with value b=c; "flag" and "=x" become keys with a null value. A
            // repeated key keeps its last value.
            if (equals > 0)
                entries.insert(entry.left(equals), entry.mid(equals + 1));
            else if (!entry.isEmpty())
                entries.insert(entry, QString());
        }
        return entries;
    }

private:
    const quint8* m_data;
    qsizetype m_size;
};

QList<DnsRecord> parse(const QByteArray& bytes)
{
    const Message message(bytes);
    const qsizetype size = message.size();
    if (size < 12)
        return {};
    const int questions = message.u16(4);
    const int records = message.u16(6) + message.u16(8) + message.u16(10);
    if (records == 0)
        return {};

    qsizetype pos = 12;
    for (int i = 0; i < questions; ++i) {
        const auto name = message.readName(pos);
        // Type and class, two bytes each, follow the name of a question.
        if (name.end + 4 > size)
            return {};
        pos = name.end + 4;
    }

    QList<DnsRecord> result;
    for (int i = 0; i < records && pos < size; ++i) {
        const auto owner = message.readName(pos);
        // Ten fixed bytes follow the owner: type, class, TTL (four bytes) and data length. With
        // the owner ending at 30, the TTL is at 34, the length at 38 and the data at 40.
        if (owner.end + 10 > size)
            break;
        const quint16 type = message.u16(owner.end);
        const quint32 ttl = message.u32(owner.end + 4);
        const quint16 dataLength = message.u16(owner.end + 8);
        const qsizetype data = owner.end + 10;
        if (data + dataLength > size)
            break;
        // Step on before decoding, so a record that is dropped below does not affect where the
        // next one starts.
        pos = data + dataLength;

        DnsRecord record;
        record.name = owner.text;
        record.type = type;
        record.ttl = ttl;
        switch (type) {
        case DnsRecord::PTR:
            record.target = message.readName(data).text;
            if (!record.target.isEmpty())
                result.append(record);
            break;
        case DnsRecord::A:
            if (dataLength == 4 && !record.name.isEmpty()) {
                record.address = QStringLiteral("%1.%2.%3.%4")
                                     .arg(message.byte(data))
                                     .arg(message.byte(data + 1))
                                     .arg(message.byte(data + 2))
                                     .arg(message.byte(data + 3));
                result.append(record);
            }
            break;
        case DnsRecord::TXT:
            record.txt = message.readTxt(data, dataLength);
            if (!record.name.isEmpty() && !record.txt.isEmpty())
                result.append(record);
            break;
        case DnsRecord::SRV:
            // Priority and weight fill the first four bytes, then comes the port, and the target
            // starts at byte 6.
            if (dataLength > 6) {
                record.port = message.u16(data + 4);
                record.target = message.readName(data + 6).text;
                if (!record.name.isEmpty() && !record.target.isEmpty())
                    result.append(record);
            }
            break;
        default:
            break;
        }
    }
    return result;
}
} // namespace

// The default name becomes 7 _mebrix 4 _tcp 5 local 0, which is 20 bytes.
QByteArray encodeName(const QString& name)
{
    QByteArray out;
    for (const QString& label : name.split(u'.')) {
        const QByteArray bytes = label.toUtf8();
        if (bytes.isEmpty() || bytes.size() >= 64)
            continue;
        out.append(char(bytes.size()));
        out.append(bytes);
    }
    out.append('\0');
    return out;
}

QByteArray buildServiceQuery()
{
    QByteArray query(12, '\0');
    query[5] = 1; // one question; ID, flags and the other counts stay 0
    query.append(encodeName());
    query.append('\0').append(char(DnsRecord::PTR));
    query.append(char(0x80)).append(char(0x01)); // class IN with the unicast-response bit
    return query;
}

QList<DnsRecord> parseRecords(const QByteArray& message) noexcept
{
    try {
        return parse(message);
    } catch (...) {
        // Only allocation can throw here; a packet is never worth more than being dropped.
        return {};
    }
}

} // namespace mebrix::discovery::mdns
