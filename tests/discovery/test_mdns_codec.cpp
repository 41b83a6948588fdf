// The mDNS message codec and the record collection, on packets recorded from the emulator's
// advertiser (python-zeroconf) and on hand-built malformed ones.
#include "discovery/mdns_codec.h"
#include "discovery/mdns_record_collection.h"

#include <QFile>
#include <QTest>

using namespace mebrix::discovery;

// Checks the mDNS encoder and parser against exact bytes, and the record collection against the
// peers it should report. Slots ending in _data fill a table whose rows Qt Test hands one at a
// time to the slot of the same name. Packets come from fixture files or from a small message
// builder, and expected records from short helpers for PTR, SRV, A and TXT. The collection tests
// join both halves: parsed or hand-written records go into add(), which returns the peers that are
// new or changed.
Q_DECLARE_METATYPE(QList<mebrix::discovery::DnsRecord>)

namespace {

// The directory comes from MEBRIX_SOURCE_DIR; if that is unset, the path starts at /tests. A
// failed open ends the whole process through qFatal, so no test goes on with an empty packet,
// which would parse to zero records.
QByteArray fixture(const char* name)
{
    const QString path = qEnvironmentVariable("MEBRIX_SOURCE_DIR")
        + QStringLiteral("/tests/discovery/fixtures/") + QString::fromLatin1(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing: %s", qPrintable(path));
    return file.readAll();
}

// Builds a message by hand: header counts, then raw pieces.
class Message {
public:
    Message(int questions, int answers, int authorities = 0, int additionals = 0)
    {
        // The 12-byte header: id and flags 0, then the four section counts. The counts are written
        // as given and not compared with what is appended later, so a row can announce three
        // records and supply one.
        u16(0).u16(0).u16(questions).u16(answers).u16(authorities).u16(additionals);
    }
    Message& u16(int v)
    {
        // High byte first, as DNS requires: 8443 is 0x20FB and becomes 20 FB. The masks drop
        // whatever lies above the lowest 16 bits.
        m_bytes.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
        return *this;
    }
    Message& u32(quint32 v) { return u16(int(v >> 16)).u16(int(v & 0xFFFF)); }
    Message& raw(const QByteArray& bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    Message& name(const char* dotted) { return raw(mdns::encodeName(QString::fromUtf8(dotted))); }
    Message& question(const char* dotted) { return name(dotted).u16(12).u16(1); }
    // A record whose owner and data are given as raw bytes.
    Message& record(const QByteArray& owner, int type, quint32 ttl, const QByteArray& data)
    {
        // The length field is derived from the data, so rows that need a wrong length write the
        // fields one by one. Type, class, TTL and length put 10 bytes between owner and data, a
        // number the pointer chain below relies on.
        return raw(owner).u16(type).u16(1).u32(ttl).u16(int(data.size())).raw(data);
    }
    qsizetype size() const { return m_bytes.size(); }
    operator QByteArray() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

QByteArray name(const char* dotted)
{
    return mdns::encodeName(QString::fromUtf8(dotted));
}

QByteArray pointer(qsizetype offset)
{
    // The two top bits mark a compression pointer and the other 14 hold the offset from the start
    // of the message: 12 becomes C0 0C, 300 (0x12C) becomes C1 2C.
    return QByteArray().append(char(0xC0 | ((offset >> 8) & 0x3F))).append(char(offset & 0xFF));
}

QByteArray txtData(std::initializer_list<QByteArray> strings)
{
    QByteArray data;
    // Each string is preceded by one length byte, so it must not exceed 255 bytes. "a=1" becomes
    // 03 and three bytes; an empty string becomes a single 0.
    for (const QByteArray& s : strings)
        data.append(char(s.size())).append(s);
    return data;
}

QByteArray srvData(int port, const QByteArray& target)
{
    // Without the explicit size the constructor would stop at the first NUL and give an empty
    // array. The four bytes are priority and weight, so the port follows at byte 4 and the target
    // at byte 6.
    QByteArray data("\0\0\0\0", 4);
    data.append(char(port >> 8)).append(char(port & 0xFF)).append(target);
    return data;
}

// Fields that a PTR record does not carry stay 0 or empty. The comparisons cover them too, so a
// stray port or address left by the parser fails the row.
DnsRecord ptr(const char* owner, quint32 ttl, const char* target)
{
    return { QString::fromUtf8(owner), DnsRecord::PTR, ttl, QString::fromUtf8(target), 0, {}, {} };
}
DnsRecord srv(const char* owner, quint32 ttl, const char* target, int port)
{
    return { QString::fromUtf8(owner), DnsRecord::SRV, ttl, QString::fromUtf8(target), port, {}, {} };
}
DnsRecord a(const char* owner, quint32 ttl, const char* address)
{
    return { QString::fromUtf8(owner), DnsRecord::A, ttl, {}, 0, QString::fromUtf8(address), {} };
}
DnsRecord txt(const char* owner, quint32 ttl, QMap<QString, QString> entries)
{
    return { QString::fromUtf8(owner), DnsRecord::TXT, ttl, {}, 0, {}, std::move(entries) };
}

const char* demo = "Mebrix Demo._mebrix._tcp.local";
const QMap<QString, QString> demoTxt { { QStringLiteral("name"), QStringLiteral("Mebrix Demo") },
    { QStringLiteral("device"), QStringLiteral("mebrix-demo") },
    { QStringLiteral("fp"), QStringLiteral("3F0A11") },
    { QStringLiteral("pin-sni"), QStringLiteral("mebrix-demo.local") } };

} // namespace

class TestMdnsCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void questionBytes()
    {
        // 36 bytes: a header counting one question, 20 bytes of name, type 12 (PTR), and class 1
        // with its top bit set, by which an mDNS query asks for a unicast reply.
        const QByteArray expected = QByteArray::fromHex("000000000001000000000000"
                                                        "075f6d6562726978045f746370056c6f63616c00"
                                                        "000c8001");
        QCOMPARE(mdns::buildServiceQuery(), expected);
    }

    void encodeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("service type") << QStringLiteral("_mebrix._tcp.local")
                                      << QByteArray::fromHex("075f6d6562726978045f746370056c6f63616c00");
        // An empty label would put a zero length byte in the middle of the name, and a reader
        // takes that byte as the end of the name.
        QTest::newRow("empty labels left out")
            << QStringLiteral(".a..b.") << QByteArray::fromHex("0161016200");
        // The longest label there is: its length has six bits, because the top two mark a pointer.
        QTest::newRow("63 bytes kept")
            << QString(63, u'x') + QStringLiteral(".y")
            << QByteArray(1, char(63)) + QByteArray(63, 'x') + QByteArray::fromHex("017900");
        // An overlong label is dropped whole, not cut to 63 bytes, and the label after it is still
        // written.
        QTest::newRow("64 bytes left out")
            << QString(64, u'x') + QStringLiteral(".y") << QByteArray::fromHex("017900");
        // The length is counted after encoding: three characters, but ü takes two bytes, so the
        // length byte is 4.
        QTest::newRow("UTF-8 length") << QStringLiteral("Süd") << QByteArray::fromHex("0453c3bc6400");
        QTest::newRow("nothing") << QString() << QByteArray(1, '\0');
    }
    void encodeName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, expected);
        QCOMPARE(mdns::encodeName(name), expected);
    }

    // Packets recorded from the advertiser in a network namespace (tests/discovery/fixtures).
    void parseRecordedPackets_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QList<DnsRecord>>("expected");
        // Legacy unicast answer to our question: question echoed, PTR, NSEC (skipped), A, TXT, SRV.
        QTest::newRow("unicast answer")
            << fixture("response-unicast.bin")
            << QList<DnsRecord> { ptr("_mebrix._tcp.local", 4500, demo),
                   a("mebrix-demo.local", 120, "10.231.0.1"), txt(demo, 4500, demoTxt),
                   srv(demo, 120, "mebrix-demo.local", 8443) };
        QTest::newRow("multicast answer")
            << fixture("response-multicast.bin")
            << QList<DnsRecord> { ptr("_mebrix._tcp.local", 4500, demo),
                   a("mebrix-demo.local", 120, "10.231.0.1"), txt(demo, 4500, demoTxt),
                   srv(demo, 120, "mebrix-demo.local", 8443) };
        // Expected records stand in packet order: SRV is second here but last in the two answers
        // above. A parser that sorted or grouped them would fail.
        QTest::newRow("announcement")
            << fixture("announcement.bin")
            << QList<DnsRecord> { ptr("_mebrix._tcp.local", 4500, demo),
                   srv(demo, 120, "mebrix-demo.local", 8443), txt(demo, 4500, demoTxt),
                   a("mebrix-demo.local", 120, "10.231.0.1") };
        // The parser passes TTL 0 on like any other value. Disregarding such records is the
        // collection's part, see goodbyeChangesNothing.
        QTest::newRow("goodbye (TTL 0)")
            << fixture("goodbye.bin")
            << QList<DnsRecord> { ptr("_mebrix._tcp.local", 0, demo), srv(demo, 0, "mebrix-demo.local", 8443),
                   txt(demo, 0, demoTxt), a("mebrix-demo.local", 0, "10.231.0.1") };
        // A probe is a question with the proposed records in the authority section.
        QTest::newRow("probe") << fixture("probe.bin")
                               << QList<DnsRecord> { ptr("_mebrix._tcp.local", 4500, demo) };
        const char* sued = "Besprechungsraum Süd._mebrix._tcp.local";
        QTest::newRow("UTF-8 instance, '=' in value")
            << fixture("response-utf8.bin")
            << QList<DnsRecord> { ptr("_mebrix._tcp.local", 4500, sued),
                   srv(sued, 120, "raum-sued.local", 443),
                   txt(sued, 4500,
                       { { QStringLiteral("name"), QStringLiteral("Besprechungsraum Süd") },
                           { QStringLiteral("device"), QStringLiteral("raum-sued") },
                           { QStringLiteral("fp"), QStringLiteral("AB:CD:EF") },
                           { QStringLiteral("note"), QStringLiteral("a=b") } }),
                   a("raum-sued.local", 120, "10.231.0.1") };
        QTest::newRow("our own question") << mdns::buildServiceQuery() << QList<DnsRecord> {};
    }
    void parseRecordedPackets()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QList<DnsRecord>, expected);
        const QList<DnsRecord> records = mdns::parseRecords(packet);
        // The size is compared first because a failed QCOMPARE leaves the slot, which keeps the
        // loop from indexing past the end of expected.
        QCOMPARE(records.size(), expected.size());
        for (qsizetype i = 0; i < records.size(); ++i) {
            QCOMPARE(records[i].name, expected[i].name);
            QCOMPARE(records[i].type, expected[i].type);
            QCOMPARE(records[i].ttl, expected[i].ttl);
            QCOMPARE(records[i].target, expected[i].target);
            QCOMPARE(records[i].port, expected[i].port);
            QCOMPARE(records[i].address, expected[i].address);
            QCOMPARE(records[i].txt, expected[i].txt);
        }
    }

    void parseMalformed_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QList<DnsRecord>>("expected");
        const QByteArray unicast = fixture("response-unicast.bin");

        QTest::newRow("empty") << QByteArray() << QList<DnsRecord> {};
        // One byte short of the header, so the last count is incomplete.
        QTest::newRow("11 bytes") << unicast.left(11) << QList<DnsRecord> {};
        QTest::newRow("header only") << unicast.left(12) << QList<DnsRecord> {};
        // Cut inside the TXT data: the records before it stay.
        QTest::newRow("cut in TXT") << unicast.left(0x90)
                                    << QList<DnsRecord> { ptr("_mebrix._tcp.local", 4500, demo),
                                           a("mebrix-demo.local", 120, "10.231.0.1") };
        // The packet ends after the question's type, with the two class bytes missing. Since the
        // question has no complete end, no record can be located after it.
        QTest::newRow("question runs past the end")
            << QByteArray(Message(1, 1).name("_mebrix._tcp.local").u16(12)) << QList<DnsRecord> {};
        QTest::newRow("more records counted than present")
            << QByteArray(Message(0, 3).record(name("h.local"), 1, 60, QByteArray::fromHex("0a000001")))
            << QList<DnsRecord> { a("h.local", 60, "10.0.0.1") };
        // The second record announces 40 data bytes and has 4. It is lost, the one before it
        // stays. record() cannot produce this, as it computes the length itself.
        QTest::newRow("data length past the end")
            << QByteArray(Message(0, 2)
                              .record(name("h.local"), 1, 60, QByteArray::fromHex("0a000001"))
                              .raw(name("i.local"))
                              .u16(1)
                              .u16(1)
                              .u32(60)
                              .u16(40)
                              .raw(QByteArray::fromHex("0a000002")))
            << QList<DnsRecord> { a("h.local", 60, "10.0.0.1") };

        // A record with bad content is dropped alone: its length field still shows where the next
        // one starts, so the third record is read. Compare the row above, where the length itself
        // is wrong.
        QTest::newRow("A with 5 bytes, A without owner")
            << QByteArray(Message(0, 3)
                              .record(name("h.local"), 1, 60, QByteArray::fromHex("0a00000101"))
                              .record(QByteArray(1, '\0'), 1, 60, QByteArray::fromHex("0a000001"))
                              .record(name("ok.local"), 1, 60, QByteArray::fromHex("c0a80001")))
            << QList<DnsRecord> { a("ok.local", 60, "192.168.0.1") };
        QTest::newRow("AAAA and other types skipped")
            << QByteArray(Message(0, 2)
                              .record(name("h.local"), 28, 60, QByteArray(16, '\x01'))
                              .record(name("h.local"), 47, 60, QByteArray::fromHex("00")))
            << QList<DnsRecord> {};
        // The codec reports port 0 as it stands; portZeroNeverBecomesPeer shows the collection
        // turning it down.
        QTest::newRow("SRV port 0 is parsed")
            << QByteArray(
                   Message(0, 1).record(name("x._mebrix._tcp.local"), 33, 120, srvData(0, name("h.local"))))
            << QList<DnsRecord> { srv("x._mebrix._tcp.local", 120, "h.local", 0) };
        // Six bytes hold priority, weight and port and leave nothing for the target name.
        QTest::newRow("SRV of 6 bytes dropped")
            << QByteArray(Message(0, 1).record(name("x._mebrix._tcp.local"), 33, 120, QByteArray(6, '\x01')))
            << QList<DnsRecord> {};
        QTest::newRow("PTR with empty target dropped")
            << QByteArray(Message(0, 1).record(name("_mebrix._tcp.local"), 12, 120, QByteArray(1, '\0')))
            << QList<DnsRecord> {};

        // A string is split at its first '=' unless that is the first character: "eq=a=b" gives eq
        // with a=b, while "=lead" is kept whole as a key. "flag" and "k=" both end with an empty
        // value, the empty string adds no entry, and of the two dup strings the later one wins.
        QTest::newRow("TXT '=' rules")
            << QByteArray(Message(0, 1).record(name("x.local"), 16, 120,
                   txtData({ "fp=AB:CD", "=lead", "flag", "k=", "", "dup=1", "dup=2", "eq=a=b" })))
            << QList<DnsRecord> { txt("x.local", 120,
                   { { QStringLiteral("fp"), QStringLiteral("AB:CD") },
                       { QStringLiteral("=lead"), QString() }, { QStringLiteral("flag"), QString() },
                       { QStringLiteral("k"), QString() }, { QStringLiteral("dup"), QStringLiteral("2") },
                       { QStringLiteral("eq"), QStringLiteral("a=b") } }) };
        // Three zero bytes are three empty strings. With no entry left, the whole record is
        // dropped instead of appearing with an empty map.
        QTest::newRow("TXT without entries dropped")
            << QByteArray(Message(0, 1).record(name("x.local"), 16, 120, QByteArray(3, '\0')))
            << QList<DnsRecord> {};
        // The last string claims 9 bytes where 1 is left: its length byte and the rest are skipped.
        QTest::newRow("TXT string past the end")
            << QByteArray(Message(0, 1).record(name("x.local"), 16, 120,
                   txtData({ "a=1" })
                       + QByteArray("\x09"
                                    "b")))
            << QList<DnsRecord> { txt("x.local", 120, { { QStringLiteral("a"), QStringLiteral("1") } }) };
        QTest::newRow("malformed UTF-8 replaced")
            << QByteArray(Message(0, 1).record(name("x.local"), 16, 120, txtData({ "n=\xff" })))
            << QList<DnsRecord> { txt("x.local", 120, { { QStringLiteral("n"), QString(QChar(0xFFFD)) } }) };

        // Compression pointers. Offsets: the header is 12 bytes.
        {
            // Backward pointer into the owner name of the first record: followed.
            Message m(0, 1);
            // This owner name directly follows the header, so it starts at offset 12, the offset
            // that the pointer in the data names.
            m.raw(name("_mebrix._tcp.local")).u16(12).u16(1).u32(120);
            const QByteArray target = QByteArray("\x01x") + pointer(12);
            m.u16(int(target.size())).raw(target);
            QTest::newRow("backward pointer") << QByteArray(
                m) << QList<DnsRecord> { ptr("_mebrix._tcp.local", 120, "x._mebrix._tcp.local") };
        }
        {
            // A pointer to itself: the name ends there, with what was read before it.
            Message m(0, 1);
            m.raw(name("_mebrix._tcp.local")).u16(12).u16(1).u32(120);
            // size() is the offset of the length field still to be written. Two bytes of length
            // and two of the label "x" come before the pointer: 40 + 4 = 44, which is the
            // pointer's own position.
            const qsizetype pointerAt = m.size() + 2 + 2;
            const QByteArray target = QByteArray("\x01x") + pointer(pointerAt);
            m.u16(int(target.size())).raw(target);
            QTest::newRow("self pointer")
                << QByteArray(m) << QList<DnsRecord> { ptr("_mebrix._tcp.local", 120, "x") };
        }
        {
            // A pointer forward to a valid name further on: not followed.
            Message m(0, 2);
            m.raw(name("_mebrix._tcp.local")).u16(12).u16(1).u32(120);
            const qsizetype dataAt = m.size() + 2;
            // The data is 4 bytes long, so dataAt + 4 is the first byte of the next record, where
            // the name later.local begins. That record is still expected in the result: the
            // refused pointer ends the name, not the parse.
            const QByteArray target = QByteArray("\x01x") + pointer(dataAt + 4);
            m.u16(int(target.size())).raw(target);
            m.record(name("later.local"), 1, 60, QByteArray::fromHex("0a000001"));
            QTest::newRow("forward pointer")
                << QByteArray(m)
                << QList<DnsRecord> { ptr("_mebrix._tcp.local", 120, "x"), a("later.local", 60, "10.0.0.1") };
        }
        // A chain of pointers, each to the one before, ending at "a"; the PTR data itself is the
        // first jump. Nine jumps are followed, the tenth is not.
        for (int chain : { 8, 9 }) {
            Message m(0, 2);
            // An unknown record type carries the chain; the parser skips its data.
            const qsizetype dataAt = 12 + name("c.local").size() + 10;
            // The data starts at 12 + 9 + 10 = 31 with the three bytes of "a", so the first
            // pointer sits at 34 and names 31, the second at 36 and names 34, and so on.
            QByteArray data = name("a");
            qsizetype previous = dataAt;
            for (int i = 0; i < chain; ++i) {
                const qsizetype here = dataAt + data.size();
                data += pointer(previous);
                previous = here;
            }
            m.record(name("c.local"), 99, 60, data);
            m.record(name("_mebrix._tcp.local"), 12, 120, pointer(previous));
            // The PTR data adds one jump to the chain, hence chain + 1. When the tenth jump is
            // refused no label has been read yet, so the target is empty and the record is
            // dropped.
            QTest::newRow(qPrintable(QStringLiteral("%1 jumps").arg(chain + 1)))
                << QByteArray(m)
                << (chain == 8 ? QList<DnsRecord> { ptr("_mebrix._tcp.local", 120, "a") }
                               : QList<DnsRecord> {});
        }
        {
            // Pointer as the last byte of the message: no second byte, the name ends.
            Message m(0, 1);
            m.raw(name("_mebrix._tcp.local")).u16(12).u16(1).u32(120).u16(3).raw(QByteArray("\x01x\xc0"));
            QTest::newRow("pointer cut off")
                << QByteArray(m) << QList<DnsRecord> { ptr("_mebrix._tcp.local", 120, "x") };
        }
    }
    void parseMalformed()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QList<DnsRecord>, expected);
        const QList<DnsRecord> records = mdns::parseRecords(packet);
        // Prints the parsed fields before the comparison fails, so that the log shows what the
        // parser made of the packet.
        if (records != expected) {
            for (const DnsRecord& r : records)
                qWarning() << r.name << r.type << r.ttl << r.target << r.port << r.address << r.txt;
        }
        QCOMPARE(records, expected);
    }

    // Every prefix of every recorded packet parses without running out of bounds (ASan builds).
    void everyPrefixParses()
    {
        for (const char* file :
            { "response-unicast.bin", "announcement.bin", "goodbye.bin", "response-utf8.bin" }) {
            const QByteArray packet = fixture(file);
            // The bounds include 0 and the full size. For a shorter n, left(n) hands over a copy,
            // so a read beyond it does not land in the rest of the packet and go unnoticed.
            for (qsizetype n = 0; n <= packet.size(); ++n) {
                const QList<DnsRecord> records = mdns::parseRecords(packet.left(n));
                // A loose upper limit: these four packets hold four expected records each when
                // complete, and a cut must not make up more.
                QVERIFY(records.size() <= 5);
            }
        }
    }

    // The record collection of one search.
    void splitAcrossPackets()
    {
        const QList<DnsRecord> records = mdns::parseRecords(fixture("response-unicast.bin"));
        QList<DnsRecord> withoutAddress;
        QList<DnsRecord> address;
        for (const DnsRecord& r : records)
            (r.type == DnsRecord::A ? address : withoutAddress).append(r);
        QCOMPARE(address.size(), 1);

        MdnsRecordCollection collection;
        const QList<AppliancePeer> first = collection.add(withoutAddress);
        // An SRV record with a port is enough for a peer. The address list stays empty until an A
        // record for the SRV target arrives.
        QCOMPARE(first.size(), 1);
        QCOMPARE(first[0].name, QString::fromUtf8(demo));
        QCOMPARE(first[0].host, QStringLiteral("mebrix-demo.local"));
        QCOMPARE(first[0].port, 8443);
        QVERIFY(first[0].addresses.isEmpty());
        QCOMPARE(first[0].attributes, demoTxt);

        // This packet does not mention the instance at all. The collection finds it through its
        // SRV target, mebrix-demo.local, and returns the complete peer again with the address
        // added.
        const QList<AppliancePeer> second = collection.add(address);
        QCOMPARE(second.size(), 1);
        QCOMPARE(second[0].addresses, QStringList { QStringLiteral("10.231.0.1") });
        // Counts instances, not reports: the peer was returned twice and still counts once.
        QCOMPARE(collection.reportedCount(), 1);
    }

    void sameAnswerOnTwoInterfaces()
    {
        MdnsRecordCollection collection;
        QCOMPARE(collection.add(mdns::parseRecords(fixture("response-unicast.bin"))).size(), 1);
        // What counts is the content, not the packet: the same records from another packet, even
        // in the announcement's different order, do not produce a second report.
        QCOMPARE(collection.add(mdns::parseRecords(fixture("response-multicast.bin"))).size(), 0);
        QCOMPARE(collection.add(mdns::parseRecords(fixture("announcement.bin"))).size(), 0);
    }

    void goodbyeChangesNothing()
    {
        MdnsRecordCollection collection;
        QCOMPARE(collection.add(mdns::parseRecords(fixture("announcement.bin"))).size(), 1);
        // Records with TTL 0 neither remove the peer nor alter it. That is why the announcement
        // after them finds nothing new to report.
        QCOMPARE(collection.add(mdns::parseRecords(fixture("goodbye.bin"))).size(), 0);
        QCOMPARE(collection.add(mdns::parseRecords(fixture("announcement.bin"))).size(), 0);
        // A goodbye alone never creates an instance.
        MdnsRecordCollection fresh;
        QCOMPARE(fresh.add(mdns::parseRecords(fixture("goodbye.bin"))).size(), 0);
        QCOMPARE(fresh.add(mdns::parseRecords(fixture("probe.bin"))).size(), 0);
    }

    void portZeroNeverBecomesPeer()
    {
        MdnsRecordCollection collection;
        QCOMPARE(
            collection.add({ srv("x._mebrix._tcp.local", 120, "h.local", 0), a("h.local", 120, "10.0.0.1") })
                .size(),
            0);
        // The instance stays unreported when a PTR record names it later, because its only known
        // port is still 0.
        QCOMPARE(collection.add({ ptr("_mebrix._tcp.local", 120, "x._mebrix._tcp.local") }).size(), 0);
    }

    void changedRecordsReportedAgain()
    {
        MdnsRecordCollection collection;
        const char* x = "x._mebrix._tcp.local";
        QCOMPARE(collection.add({ srv(x, 120, "h.local", 443), a("h.local", 120, "10.0.0.1") }).size(), 1);
        // A second address, the same address again, then a new TXT.
        QList<AppliancePeer> peers = collection.add({ a("h.local", 120, "10.0.0.2") });
        QCOMPARE(peers.size(), 1);
        QCOMPARE(
            peers[0].addresses, (QStringList { QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2") }));
        // A known address is not added twice, so nothing has changed and no peer is returned.
        QCOMPARE(collection.add({ a("h.local", 120, "10.0.0.1") }).size(), 0);
        // The TXT record belongs to the instance, the A records to its host; a change in either
        // reports the peer. The fingerprint is read from the fp entry.
        peers = collection.add({ txt(x, 120, { { QStringLiteral("fp"), QStringLiteral("AA") } }) });
        QCOMPARE(peers.size(), 1);
        QCOMPARE(peers[0].advertisedFingerprint(), std::optional<QString>(QStringLiteral("AA")));
        // Two instances in one packet come out in the order they were first seen.
        peers = collection.add({ srv("z._mebrix._tcp.local", 120, "z.local", 1),
            srv("y._mebrix._tcp.local", 120, "y.local", 2) });
        QCOMPARE(peers.size(), 2);
        // z comes before y, so the result is not sorted by name.
        QCOMPARE(peers[0].name, QStringLiteral("z._mebrix._tcp.local"));
        QCOMPARE(peers[1].name, QStringLiteral("y._mebrix._tcp.local"));
    }
};

QTEST_GUILESS_MAIN(TestMdnsCodec)
#include "test_mdns_codec.moc"
