// Merging searches, the query search's own failure paths (no packets leave this namespace), and
// the peer record. Two scripted services stand in for the real ones, which the namespace test
// runs for real.
#include "discovery/combined_discovery_service.h"
#include "discovery/create_discovery_service.h"
#include "discovery/discovery_errors.h"
#include "discovery/mdns_query_discovery.h"
#include "discovery/nsd_discovery_service.h"

#include "log_reader.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace mebrix::discovery;
using namespace std::chrono_literals;

namespace {

// A search that does nothing by itself: the test decides when it finds, fails or ends, and reads
// the public fields to see what the combined service did to it.
class ScriptedService final : public DiscoveryService {
public:
    explicit ScriptedService(QString name)
        : m_name(std::move(name))
    {
    }
    // The timeout is ignored, so a search runs until the test calls end() or fail(), or until
    // stop() is called. Starting twice throws; serviceRefusingToStartCountsAsEnded relies on that.
    void discover(std::chrono::milliseconds) override
    {
        if (running)
            throw DiscoveryStateError();
        running = true;
        ++searches;
    }
    // Nothing is awaited, so finished is emitted before the task completes. Each call is counted,
    // even when no search is running.
    QCoro::Task<void> stop() override
    {
        ++stops;
        end();
        co_return;
    }
    bool isRunning() const override { return running; }
    QString typeName() const override { return m_name; }

    void find(const AppliancePeer& peer) { Q_EMIT peerFound(peer); }
    // Emits failed first and finished second, so a listener learns the reason while the search
    // still counts as running.
    void fail(const QString& message)
    {
        Q_EMIT failed(DiscoveryFailure { QStringLiteral("DnsSdException"), message, {} });
        end();
    }
    void end()
    {
        // The flag is cleared before the signal goes out, so a slot already sees the search as
        // ended, and a second end() emits nothing.
        if (std::exchange(running, false))
            Q_EMIT finished();
    }

    bool running = false;
    int searches = 0;
    int stops = 0;

private:
    QString m_name;
};

AppliancePeer peer(
    const QString& label, int addresses, int attributes, const QString& host = QStringLiteral("h.local"))
{
    AppliancePeer p { label + QStringLiteral("._mebrix._tcp.local"), host, 443, {}, {} };
    for (int i = 0; i < addresses; ++i)
        p.addresses.append(QStringLiteral("10.0.0.%1").arg(i + 1));
    for (int i = 0; i < attributes; ++i)
        p.attributes.insert(QStringLiteral("k%1").arg(i), QStringLiteral("v"));
    return p;
}

// The order of the members matters: `combined` is built from the log and the two services above
// it, and the spies connect to `combined`. Destruction runs backwards, so the log outlives the
// service that was given its pointer.
struct Fixture {
    TestLog log;
    ScriptedService* platform = new ScriptedService(QStringLiteral("NsdDiscoveryService"));
    ScriptedService* query = new ScriptedService(QStringLiteral("MdnsQueryDiscovery"));
    CombinedDiscoveryService combined { { platform, query }, log.get() };
    QSignalSpy peers { &combined, &DiscoveryService::peerFound };
    QSignalSpy finished { &combined, &DiscoveryService::finished };

    // True once both services were told to search. Tests poll this with QTRY_VERIFY after
    // discover(), because a find() before that point would not belong to a running search.
    bool started() { return platform->running && query->running; }
    // Unpacks the peer of the i-th peerFound signal; the index must be below peers.size().
    AppliancePeer at(qsizetype i) const { return peers.at(i).at(0).value<AppliancePeer>(); }
};

} // namespace

Q_DECLARE_METATYPE(QList<mebrix::discovery::AppliancePeer>)

class TestCombinedDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void peerRecord()
    {
        const AppliancePeer p { QStringLiteral("Raum 2._mebrix._tcp.local"), QStringLiteral("raum-2.local"),
            8443, { QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1") },
            { { QStringLiteral("name"), QStringLiteral("Zweiter Raum") },
                { QStringLiteral("fingerprint"), QStringLiteral("BB") } } };
        QCOMPARE(p.displayName(), QStringLiteral("Raum 2"));
        // The key joins full name, host and port with "|"; addresses and attributes are not part
        // of it.
        QCOMPARE(p.key(), QStringLiteral("Raum 2._mebrix._tcp.local|raum-2.local|8443"));
        QCOMPARE(p.advertisedFingerprint(), std::optional<QString>(QStringLiteral("BB")));
        QCOMPARE(p.toString(),
            QStringLiteral("AppliancePeer(Raum 2, raum-2.local:8443, addresses=[10.0.0.2, 10.0.0.1], "
                           "txt={fingerprint: BB, name: Zweiter Raum})"));

        // Display name: the label only when the type marker comes after position 0.
        AppliancePeer q = p;
        // The marker now sits at position 0, which leaves no label, so the "name" attribute is
        // used instead.
        q.name = QStringLiteral("._mebrix._tcp.local");
        QCOMPARE(q.displayName(), QStringLiteral("Zweiter Raum"));
        q.attributes.remove(QStringLiteral("name"));
        // With neither a label nor a "name" attribute, the full service name is what remains.
        QCOMPARE(q.displayName(), q.name);
        // When both attributes are present, "fp" wins over "fingerprint"; with neither, the result
        // is an empty optional and not an empty string.
        q.attributes.insert(QStringLiteral("fp"), QStringLiteral("AA"));
        q.attributes.insert(QStringLiteral("fingerprint"), QStringLiteral("BB"));
        QCOMPARE(q.advertisedFingerprint(), std::optional<QString>(QStringLiteral("AA")));
        q.attributes.clear();
        QVERIFY(!q.advertisedFingerprint());

        // Equality ignores address order, not address or attribute content; the hash agrees.
        AppliancePeer reordered
            = p.copyWith(QStringList { QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2") });
        QCOMPARE(reordered, p);
        QCOMPARE(qHash(reordered), qHash(p));
        QVERIFY(p.copyWith(QStringList { QStringLiteral("10.0.0.1") }) != p);
        // nullopt keeps the addresses, while an empty attribute map is a real value that replaces
        // the old one, so the copy differs from p.
        QVERIFY(p.copyWith(std::nullopt, PeerAttributes {}) != p);
        AppliancePeer otherPort = p;
        otherPort.port = 443;
        QVERIFY(otherPort != p);
        // Texts that join to the same string are still different sets.
        const AppliancePeer joined = p.copyWith(QStringList { QStringLiteral("10.0.0.1,10.0.0.2") });
        QVERIFY(joined != p);
        // Written out as key=value and joined by commas, both maps read "a=1,b=2", yet one holds a
        // single entry and the other two. Comparing joined text would take them for equal.
        const AppliancePeer a
            = p.copyWith(std::nullopt, PeerAttributes { { QStringLiteral("a"), QStringLiteral("1,b=2") } });
        const AppliancePeer b = p.copyWith(std::nullopt,
            PeerAttributes {
                { QStringLiteral("a"), QStringLiteral("1") }, { QStringLiteral("b"), QStringLiteral("2") } });
        QVERIFY(a != b);
        // p and `reordered` collapse into one entry, which needs equality and hash to agree;
        // otherPort differs in the port alone and stays separate.
        QCOMPARE(QSet<AppliancePeer>({ p, reordered, otherPort }).size(), 2);
    }

    void isBetter_data()
    {
        // The number of addresses decides first, and attributes count only when it is equal. So
        // one address without TXT beats no address with four TXT entries, and the second row is
        // the same pair reversed.
        QTest::addColumn<AppliancePeer>("candidate");
        QTest::addColumn<AppliancePeer>("current");
        QTest::addColumn<bool>("better");
        QTest::newRow("more addresses")
            << peer(QStringLiteral("A"), 1, 0) << peer(QStringLiteral("A"), 0, 4) << true;
        QTest::newRow("fewer addresses")
            << peer(QStringLiteral("A"), 0, 4) << peer(QStringLiteral("A"), 1, 0) << false;
        QTest::newRow("same addresses, more TXT")
            << peer(QStringLiteral("A"), 1, 3) << peer(QStringLiteral("A"), 1, 2) << true;
        // 1 and 2 against 1 and 2 is not better: the comparison is strict, so the same record
        // arriving again is not reported twice.
        QTest::newRow("tie keeps the earlier")
            << peer(QStringLiteral("A"), 1, 2) << peer(QStringLiteral("A"), 1, 2) << false;
    }
    void isBetter()
    {
        QFETCH(AppliancePeer, candidate);
        QFETCH(AppliancePeer, current);
        QFETCH(bool, better);
        QCOMPARE(CombinedDiscoveryService::isBetter(candidate, current), better);
    }

    void betterPeerPassedOn()
    {
        Fixture f;
        f.combined.discover(6s);
        QTRY_VERIFY(f.started());
        // The platform has it without addresses, the query search with one: both passed on.
        f.platform->find(peer(QStringLiteral("Raum"), 0, 3));
        f.query->find(peer(QStringLiteral("Raum"), 1, 3));
        // The other way round for a second device: the poorer record second is dropped.
        f.query->find(peer(QStringLiteral("Flur"), 1, 3));
        // Zero addresses against the one already known is no improvement, so no signal is expected
        // here, even though this comes from the other service.
        f.platform->find(peer(QStringLiteral("Flur"), 0, 3));
        // Names differing only in case are one device.
        f.platform->find(peer(QStringLiteral("flur"), 1, 3, QStringLiteral("other.local")));
        // "flur" before it ties with "Flur" at one address and three attributes and is dropped
        // although its host differs, so the host plays no part in the match. "FLUR" has two
        // addresses against one and gets through despite having no attributes.
        f.platform->find(peer(QStringLiteral("FLUR"), 2, 0, QStringLiteral("other.local")));
        // Six finds give four signals: Raum without an address, Raum with one, Flur and FLUR.
        QCOMPARE(f.peers.size(), 4);
        QCOMPARE(f.at(0).addresses.size(), 0);
        QCOMPARE(f.at(1).addresses.size(), 1);
        QCOMPARE(f.at(2).displayName(), QStringLiteral("Flur"));
        QCOMPARE(f.at(3).displayName(), QStringLiteral("FLUR"));

        f.platform->end();
        // The combined search ends with its last service, not with its first.
        QCOMPARE(f.finished.size(), 0);
        f.query->end();
        QCOMPARE(f.finished.size(), 1);
        QVERIFY(!f.combined.isRunning());
    }

    void failingServiceIsLoggedAndOthersGoOn()
    {
        Fixture f;
        f.combined.discover(6s);
        QTRY_VERIFY(f.started());
        f.platform->fail(QStringLiteral("Avahi: Daemon not running"));
        // The failed service has also emitted finished, but the query search is still running, so
        // the combined one must go on and still pass on peers.
        QCOMPARE(f.finished.size(), 0);
        f.query->find(peer(QStringLiteral("Raum"), 1, 3));
        QCOMPARE(f.peers.size(), 1);
        f.query->end();
        QCOMPARE(f.finished.size(), 1);
        QCOMPARE(f.log.line(QStringLiteral("weg.fehler")),
            QStringLiteral("weg.fehler  dienst=NsdDiscoveryService  text=Avahi: Daemon not running"));
    }

    void serviceRefusingToStartCountsAsEnded()
    {
        Fixture f;
        // With the flag already set, discover() throws in this service. The combined search has to
        // catch that, log it and count the service as ended; otherwise it would wait for a
        // finished signal that never comes.
        f.platform->running = true; // busy with someone else's search
        f.combined.discover(6s);
        QTRY_VERIFY(f.query->running);
        QCOMPARE(f.log.line(QStringLiteral("weg.fehler")),
            QStringLiteral("weg.fehler  dienst=NsdDiscoveryService  text=Es laeuft schon eine Suche — vorher "
                           "stop() aufrufen."));
        // The platform service still reads as running here, so one end() is enough only because
        // that service was already counted out.
        f.query->end();
        QCOMPARE(f.finished.size(), 1);
    }

    void stopEndsEverything()
    {
        Fixture f;
        f.combined.discover(6s);
        // This happens before the services are known to have started: the combined search must
        // count as running from the call to discover() on.
        try {
            f.combined.discover(6s);
            QFAIL("second discover accepted");
        } catch (const DiscoveryStateError& e) {
            QCOMPARE(e.message(), QStringLiteral("Es laeuft schon eine Suche — vorher stop() aufrufen."));
        }
        QTRY_VERIFY(f.started());
        // Runs the event loop until the task is complete. Each service is stopped exactly once,
        // and their two finished signals become one.
        QCoro::waitFor(f.combined.stop());
        QCOMPARE(f.platform->stops, 1);
        QCOMPARE(f.query->stops, 1);
        QCOMPARE(f.finished.size(), 1);
        // After stop nothing more comes through, and a new search starts clean.
        f.query->find(peer(QStringLiteral("Raum"), 1, 3));
        QCOMPARE(f.peers.size(), 0);
        f.combined.discover(6s);
        QTRY_VERIFY(f.started());
        f.query->find(peer(QStringLiteral("Raum"), 1, 3));
        // The same peer now counts as new. Had the search remembered it from before, this equal
        // record would have been dropped as a tie.
        QCOMPARE(f.peers.size(), 1);
        QCOMPARE(f.platform->searches, 2);
    }

    void withoutServicesFinishesAtOnce()
    {
        TestLog log;
        CombinedDiscoveryService combined({}, log.get());
        QSignalSpy finished(&combined, &DiscoveryService::finished);
        combined.discover(6s);
        // Even with nothing to do, finished comes from the event loop and not from inside
        // discover(), so a caller never gets it before discover() has returned.
        QCOMPARE(finished.size(), 0);
        QTRY_COMPARE(finished.size(), 1);
    }

    void createDiscoveryServiceOrder()
    {
        auto combined = createDiscoveryService();
        QCOMPARE(combined->services().size(), 2);
        // The position is part of the contract checked here: platform service first, query search
        // second.
        QVERIFY(qobject_cast<NsdDiscoveryService*>(combined->services()[0]));
        QVERIFY(qobject_cast<MdnsQueryDiscovery*>(combined->services()[1]));
    }

    // The query search's paths that send nothing: no interface, a broken interface list, an
    // address that cannot be bound. (Real multicast runs in test_discovery_netns.)
    void querySearchWithoutSockets_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QStringList>("expectedEvents");
        QTest::newRow("no interfaces")
            << 0
            << QStringList { QStringLiteral("mdns.start"), QStringLiteral("mdns.keine_karten"),
                   QStringLiteral("mdns.kein_socket") };
        // The exception is logged and then treated like an empty list, so the two events of the
        // first row follow.
        QTest::newRow("interface list fails")
            << 1
            << QStringList { QStringLiteral("mdns.start"), QStringLiteral("mdns.fehler"),
                   QStringLiteral("mdns.keine_karten"), QStringLiteral("mdns.kein_socket") };
        // There is a card here, so mdns.keine_karten must not appear; the failed bind alone leads
        // to mdns.kein_socket.
        QTest::newRow("address not on this host")
            << 2
            << QStringList { QStringLiteral("mdns.start"), QStringLiteral("mdns.bindfehler"),
                   QStringLiteral("mdns.kein_socket") };
    }
    void querySearchWithoutSockets()
    {
        QFETCH(int, variant);
        QFETCH(QStringList, expectedEvents);
        TestLog log;
        MdnsQueryDiscovery mdns(log.get(), [variant]() -> QList<NetworkCard> {
            if (variant == 1)
                throw std::runtime_error("getifaddrs kaputt");
            if (variant == 2)
                return { NetworkCard {
                    QStringLiteral("test0"), { QHostAddress(QStringLiteral("192.0.2.77")) } } };
            return {};
        });
        QSignalSpy finished(&mdns, &DiscoveryService::finished);
        mdns.discover(6s);
        try {
            mdns.discover(6s);
            QFAIL("second discover accepted");
        } catch (const DiscoveryStateError& e) {
            QCOMPARE(e.message(), QStringLiteral("Es laeuft schon eine Suche — vorher stop() aufrufen."));
        }
        // QTRY_COMPARE gives up after 5 seconds by default, less than the 6 second timeout of the
        // search, so this passes only if the search ends early for want of a socket.
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!mdns.isRunning());
        QCOMPARE(log.events(), expectedEvents);
        QCOMPARE(log.line(QStringLiteral("mdns.start")),
            QStringLiteral("mdns.start  typ=_mebrix._tcp  timeout_s=6"));
        if (variant == 1)
            QCOMPARE(log.line(QStringLiteral("mdns.fehler")),
                QStringLiteral("mdns.fehler  wo=Kartenliste  text=getifaddrs kaputt"));
        // Only the beginning is compared, because the rest is an error text that can differ
        // between systems.
        if (variant == 2)
            QVERIFY(
                log.line(QStringLiteral("mdns.bindfehler"))
                    .startsWith(QStringLiteral("mdns.bindfehler  karte=test0  adresse=192.0.2.77  text=")));
    }

    void defaultCardsSkipLoopbackAndLinkLocal()
    {
        // Runs against the real interfaces of the host. A machine without a usable one gives an
        // empty list and passes; each card that is listed must have at least one address.
        for (const NetworkCard& card : MdnsQueryDiscovery::defaultCards()) {
            QVERIFY(!card.addresses.isEmpty());
            for (const QHostAddress& address : card.addresses) {
                QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
                QVERIFY(!address.isLoopback());
                QVERIFY(!address.isLinkLocal());
            }
        }
    }
};

// A main with QCoreApplication and no GUI: enough for the event loop that the QTRY macros and
// QCoro::waitFor need.
QTEST_GUILESS_MAIN(TestCombinedDiscovery)
#include "test_combined_discovery.moc"
