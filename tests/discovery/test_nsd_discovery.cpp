// The platform search. Its logic runs against a scripted browser (a service without a port or a
// browser failure cannot be produced with a real daemon on demand); the real Avahi backend runs
// against a stand-in system bus that refuses or hangs, and against a real Avahi daemon in the
// network-namespace test (test_discovery_netns).
#include "discovery/discovery_errors.h"
#include "discovery/nsd_discovery_service.h"

#include "fake_system_bus.h"
#include "log_reader.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace mebrix::discovery;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<mebrix::discovery::AppliancePeer>)

namespace {

class ScriptedDiscovery final : public DnsSdDiscovery {
public:
    // The counter is borrowed from the browser and written in stop(), so the browser has to
    // outlive the discoveries it hands out.
    ScriptedDiscovery(QList<DnsSdService> known, int* allStops)
        : m_known(std::move(known))
        , m_allStops(allStops)
    {
    }
    QList<DnsSdService> knownServices() const override { return m_known; }
    void listen() override { listening = true; }
    QCoro::Task<void> stop() override
    {
        // Counted before the possible throw, so a refused stop is counted as well.
        ++stops;
        ++*m_allStops;
        if (!stopError.isEmpty())
            throw DnsSdException(stopError);
        // This makes the function a coroutine. Its exception therefore reaches the caller when the
        // task is awaited, not out of the call itself.
        co_return;
    }
    void change(const DnsSdService& service, DnsSdStatus status) { Q_EMIT serviceChanged(service, status); }
    void fail(const QString& message) { Q_EMIT failed(message); }

    // Tests wait for this flag before they call change() or fail().
    bool listening = false;
    int stops = 0;
    QString stopError;

private:
    QList<DnsSdService> m_known;
    int* m_allStops;
};

// Hands out ScriptedDiscovery objects, throws, or holds the start until released.
class ScriptedBrowser final : public QObject, public DnsSdBrowser {
    Q_OBJECT
public:
    QCoro::Task<std::unique_ptr<DnsSdDiscovery>> startDiscovery(const QString& type) override
    {
        // Copied before the first suspension: type is a reference and may no longer be valid once
        // the coroutine resumes after a wait.
        requestedType = type;
        // With hang set, the start stays suspended until a test emits released(). An error text
        // set beforehand would still be thrown after that.
        if (hang)
            co_await qCoro(this, &ScriptedBrowser::released);
        if (!startError.isEmpty())
            throw DnsSdException(startError);
        auto discovery = std::make_unique<ScriptedDiscovery>(known, &stops);
        // Must be noted before ownership leaves with co_return. As a QPointer it turns null when
        // the discovery is destroyed, which the tests use to see that the search has let go of it.
        last = discovery.get();
        co_return discovery;
    }

    QString requestedType;
    QList<DnsSdService> known;
    QString startError;
    bool hang = false;
    int stops = 0; // of every discovery handed out
    QPointer<ScriptedDiscovery> last;

Q_SIGNALS:
    void released();
};

// An empty port means that the service was seen without one. The parameters stand in a different
// order from the struct's fields, which start with name, type and host.
DnsSdService service(const QString& name, std::optional<int> port, const QString& host = {},
    QStringList addresses = {}, QMap<QString, std::optional<QByteArray>> txt = {},
    const QString& type = QStringLiteral("_mebrix._tcp"))
{
    return { name, type, host, port, std::move(addresses), std::move(txt) };
}

// Reads the first argument of emission number i; i must be below the spy's size.
AppliancePeer peerOf(const QSignalSpy& spy, qsizetype i)
{
    return spy.at(i).at(0).value<AppliancePeer>();
}

HostResolver resolverAnswering(QStringList addresses)
{
    // Calls done before returning, so the code under test also has to cope with an answer that
    // arrives during the call. The list is captured by value, since the resolver outlives this
    // function.
    return [addresses](
               const QString&, QObject*, std::function<void(const QStringList&)> done) { done(addresses); };
}

HostResolver silentResolver()
{
    // Drops the callback without calling it, which leaves the time limit as the way out of the
    // wait.
    return [](const QString&, QObject*, std::function<void(const QStringList&)>) {};
}

// Test slots take no arguments, so the bus reaches them through this pointer. It refers to a local
// of main() and is set before the tests start.
FakeSystemBus* bus = nullptr;

} // namespace

class TestNsdDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void qualifiedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("Raum 2") << QStringLiteral("_mebrix._tcp")
                               << QStringLiteral("Raum 2._mebrix._tcp.local");
        QTest::newRow("type with trailing dot") << QStringLiteral("Raum 2") << QStringLiteral("_mebrix._tcp.")
                                                << QStringLiteral("Raum 2._mebrix._tcp.local");
        QTest::newRow("type with .local.")
            << QStringLiteral("Raum 2") << QStringLiteral("_mebrix._tcp.local.")
            << QStringLiteral("Raum 2._mebrix._tcp.local");
        // A missing type falls back to _mebrix._tcp, as does the type in the next row, of which
        // nothing is left once its dots are stripped.
        QTest::newRow("no type") << QStringLiteral("Raum 2") << QString()
                                 << QStringLiteral("Raum 2._mebrix._tcp.local");
        QTest::newRow("only dots") << QStringLiteral("Raum 2..") << QStringLiteral("...")
                                   << QStringLiteral("Raum 2._mebrix._tcp.local");
    }
    void qualifiedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        QCOMPARE(NsdDiscoveryService::qualifiedName(name, type), expected);
    }

    void decodeTxt()
    {
        // Covers an empty key, which is dropped, and a missing as well as an empty value, which
        // both become an empty string. The literal for "Süd" is split because d is a hex digit and
        // would otherwise be read as part of the \xbc escape.
        const QMap<QString, std::optional<QByteArray>> entries { { QString(), QByteArray("x") },
            { QStringLiteral("flag"), std::nullopt }, { QStringLiteral("empty"), QByteArray() },
            { QStringLiteral("fp"), QByteArray("AB:CD") },
            { QStringLiteral("name"),
                QByteArray("S\xc3\xbc"
                           "d") },
            { QStringLiteral("bad"), QByteArray("a\xff") } };
        const PeerAttributes expected { { QStringLiteral("flag"), QString() },
            { QStringLiteral("empty"), QString() }, { QStringLiteral("fp"), QStringLiteral("AB:CD") },
            { QStringLiteral("name"), QStringLiteral("Süd") },
            { QStringLiteral("bad"), QStringLiteral("a") + QChar(0xFFFD) } };
        QCOMPARE(NsdDiscoveryService::decodeTxt(entries), expected);
    }

    void peerFrom_data()
    {
        QTest::addColumn<DnsSdService>("input");
        QTest::addColumn<std::optional<AppliancePeer>>("expected");
        const QString name = QStringLiteral("Raum 2._mebrix._tcp.local");
        QTest::newRow("no port") << service(QStringLiteral("Raum 2"), std::nullopt, QStringLiteral("h.local"))
                                 << std::optional<AppliancePeer>();
        // The name is trimmed first, so two spaces count as no name even though the port is
        // present.
        QTest::newRow("blank name") << service(QStringLiteral("  "), 443, QStringLiteral("h.local"))
                                    << std::optional<AppliancePeer>();
        QTest::newRow("host without trailing dot")
            << service(QStringLiteral(" Raum 2 "), 443, QStringLiteral("raum-2.local."),
                   { QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2") },
                   { { QStringLiteral("fp"), QByteArray("AA") } })
            << std::optional<AppliancePeer>(AppliancePeer { name, QStringLiteral("raum-2.local"), 443,
                   { QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1") },
                   { { QStringLiteral("fp"), QStringLiteral("AA") } } });
        // Without its trailing dot the host "." is empty, so the first address takes its place.
        QTest::newRow("no host: first address")
            << service(QStringLiteral("Raum 2"), 443, QStringLiteral("."), { QStringLiteral("10.0.0.7") })
            << std::optional<AppliancePeer>(AppliancePeer {
                   name, QStringLiteral("10.0.0.7"), 443, { QStringLiteral("10.0.0.7") }, {} });
        // The last resort is the bare instance name, not the qualified one.
        QTest::newRow("no host, no address: the name")
            << service(QStringLiteral("Raum 2"), 8443)
            << std::optional<AppliancePeer>(AppliancePeer { name, QStringLiteral("Raum 2"), 8443, {}, {} });
    }
    void peerFrom()
    {
        QFETCH(DnsSdService, input);
        QFETCH(std::optional<AppliancePeer>, expected);
        const auto peer = NsdDiscoveryService::peerFrom(input);
        // Compared first so that *expected is read only when both sides hold a peer.
        QCOMPARE(peer.has_value(), expected.has_value());
        if (peer)
            QCOMPARE(*peer, *expected);
    }

    void withAddresses()
    {
        const AppliancePeer peer { QStringLiteral("A._mebrix._tcp.local"), QStringLiteral("a.local"), 443, {},
            {} };
        // waitFor runs the event loop until the task is done. Peer and resolver are parameters of
        // the lambda and so stay alive for that whole time.
        auto run = [](AppliancePeer p, HostResolver r) {
            return QCoro::waitFor(NsdDiscoveryService::withAddresses(p, r));
        };

        // Answers are trimmed and blank ones removed, which leaves one address out of three
        // strings.
        QCOMPARE(
            run(peer, resolverAnswering({ QStringLiteral(" 10.0.0.5 "), QStringLiteral(" "), QString() }))
                .addresses,
            QStringList { QStringLiteral("10.0.0.5") });
        QCOMPARE(run(peer, resolverAnswering({ QStringLiteral(" ") })), peer);
        // A resolver that throws must not end the search: the peer comes back unchanged, just as
        // with a blank answer.
        QCOMPARE(run(peer,
                     [](const QString&, QObject*, std::function<void(const QStringList&)>) {
                         throw std::runtime_error("resolver broke");
                     }),
            peer);
        // With no host there is nothing to look up. The resolver would answer, so an unchanged
        // peer and a count of 0 together show that it was not asked.
        AppliancePeer noHost = peer;
        noHost.host.clear();
        int asked = 0;
        QCOMPARE(run(noHost,
                     [&](const QString&, QObject*, std::function<void(const QStringList&)> done) {
                         ++asked;
                         done({ QStringLiteral("10.0.0.1") });
                     }),
            noHost);
        QCOMPARE(asked, 0);

        // A lookup that never answers gives up after two seconds.
        QElapsedTimer took;
        took.start();
        QCOMPARE(run(peer, silentResolver()), peer);
        // The lower bound leaves 100 ms for a timer that fires a little early.
        QVERIFY2(took.elapsed() >= 1900, qPrintable(QString::number(took.elapsed())));

        // The system resolver, IPv4 only.
        AppliancePeer local = peer;
        local.host = QStringLiteral("localhost");
        // An empty resolver selects the system's. contains() is used because localhost may have
        // further addresses.
        QVERIFY(run(local, {}).addresses.contains(QStringLiteral("127.0.0.1")));
    }

    void searchReportsAndLogs()
    {
        TestLog log;
        auto browser = std::make_shared<ScriptedBrowser>();
        browser->known = { service(QStringLiteral("Known"), 443, QStringLiteral("known.local."),
            { QStringLiteral("10.0.0.1") }, { { QStringLiteral("fp"), QByteArray("AA") } }) };
        int lookups = 0;
        NsdDiscoveryService nsd(browser, log.get(),
            [&](const QString& host, QObject*, std::function<void(const QStringList&)> done) {
                ++lookups;
                // A mismatch leaves just this lambda, so done is not called and the third peer
                // below does not arrive either.
                QCOMPARE(host, QStringLiteral("late.local"));
                done({ QStringLiteral("10.0.0.9") });
            });
        QSignalSpy peers(&nsd, &DiscoveryService::peerFound);
        QSignalSpy finished(&nsd, &DiscoveryService::finished);
        nsd.discover(30s);
        QCOMPARE(peers.size(), 0); // nothing happens inside discover()
        QTRY_VERIFY(browser->last && browser->last->listening);
        QCOMPARE(browser->requestedType, QStringLiteral("_mebrix._tcp"));
        QCOMPARE(peers.size(), 1);
        QCOMPARE(peerOf(peers, 0).name, QStringLiteral("Known._mebrix._tcp.local"));
        QCOMPARE(peerOf(peers, 0).host, QStringLiteral("known.local"));

        // Valid until stop(), which destroys the discovery; it must not be used after that.
        ScriptedDiscovery* d = browser->last;
        d->change(service(QStringLiteral("No port"), std::nullopt), DnsSdStatus::Found);
        // Arrives without addresses, so it is reported at once and a second time after the lookup.
        // With Known that makes three reports; the service without a port adds none.
        d->change(service(QStringLiteral("Late"), 8443, QStringLiteral("late.local")), DnsSdStatus::Found);
        QTRY_COMPARE(peers.size(), 3);
        QVERIFY(peerOf(peers, 1).addresses.isEmpty());
        QCOMPARE(peerOf(peers, 2).addresses, QStringList { QStringLiteral("10.0.0.9") });
        // Known brought its own address and the service without a port was discarded, so Late
        // alone caused a lookup.
        QCOMPARE(lookups, 1);
        // Known again, unchanged: not reported. Lost and found again: reported again.
        d->change(browser->known[0], DnsSdStatus::Found);
        // Losing a service clears the memory of having reported it. Without this step the next
        // Found would count as unchanged, like the one before.
        d->change(browser->known[0], DnsSdStatus::Lost);
        d->change(browser->known[0], DnsSdStatus::Found);
        // Compared without waiting: a service that brings its address is reported inside the
        // change() call.
        QCOMPARE(peers.size(), 4);
        QCOMPARE(peerOf(peers, 3), peerOf(peers, 0));

        QCoro::waitFor(nsd.stop());
        QCOMPARE(finished.size(), 1);
        // stop() releases the discovery, so its count is read from the browser that made it.
        QCOMPARE(browser->stops, 1);
        QVERIFY(browser->last.isNull());
        QVERIFY(!nsd.isRunning());

        const QStringList events = log.events();
        // The complete sequence, so a missing, extra or swapped event fails. Known comes first as
        // a nachzuegler entry; Late has two peer.gemeldet entries with lookup.ok between them.
        const QStringList expected { QStringLiteral("search.start"), QStringLiteral("plugin.started"),
            QStringLiteral("plugin.nachzuegler"), QStringLiteral("plugin.found"),
            QStringLiteral("peer.gemeldet"), QStringLiteral("plugin.found"), QStringLiteral("peer.verworfen"),
            QStringLiteral("plugin.found"), QStringLiteral("peer.gemeldet"), QStringLiteral("lookup.ok"),
            QStringLiteral("peer.gemeldet"), QStringLiteral("plugin.found"),
            QStringLiteral("peer.unveraendert"), QStringLiteral("plugin.lost"),
            QStringLiteral("plugin.found"), QStringLiteral("peer.gemeldet"), QStringLiteral("search.stop"),
            QStringLiteral("plugin.stopped") };
        QCOMPARE(events, expected);
        QCOMPARE(log.line(QStringLiteral("search.start")),
            QStringLiteral("search.start  typ=_mebrix._tcp  timeout_s=30"));
        QVERIFY(log.line(QStringLiteral("plugin.started")).endsWith(QStringLiteral("  bekannt=1")));
        // The first of several plugin.found lines. It shows the raw service, with the host's
        // trailing dot and a mere count of addresses; peer.gemeldet shows the cleaned host and the
        // addresses themselves.
        QCOMPARE(log.line(QStringLiteral("plugin.found")),
            QStringLiteral("plugin.found  name=Known  typ=_mebrix._tcp  host=known.local.  port=443  "
                           "adressen=1  txt=fp"));
        QCOMPARE(log.line(QStringLiteral("peer.verworfen")),
            QStringLiteral("peer.verworfen  grund=ohne Name oder Port"));
        QCOMPARE(log.line(QStringLiteral("lookup.ok")),
            QStringLiteral("lookup.ok  host=late.local  adressen=10.0.0.9"));
        QCOMPARE(log.line(QStringLiteral("peer.gemeldet")),
            QStringLiteral("peer.gemeldet  name=Known  host=known.local  port=443  adressen=10.0.0.1"));
        QCOMPARE(
            log.line(QStringLiteral("peer.unveraendert")), QStringLiteral("peer.unveraendert  name=Known"));
    }

    void timeoutEndsSearch()
    {
        TestLog log;
        auto browser = std::make_shared<ScriptedBrowser>();
        browser->known = { service(
            QStringLiteral("A"), 443, QStringLiteral("a.local"), { QStringLiteral("10.0.0.1") }) };
        NsdDiscoveryService nsd(browser, log.get());
        QSignalSpy finished(&nsd, &DiscoveryService::finished);
        nsd.discover(300ms);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(log.line(QStringLiteral("search.timeout")), QStringLiteral("search.timeout  gemeldet=1"));
        // After the time limit the discovery is still stopped, but there is no search.stop entry,
        // which belongs to a call of stop().
        QCOMPARE(log.events().mid(log.events().indexOf(QStringLiteral("search.timeout"))),
            (QStringList { QStringLiteral("search.timeout"), QStringLiteral("plugin.stopped") }));
        // The log gives whole seconds, so 300 ms appears as 0.
        QCOMPARE(log.line(QStringLiteral("search.start")),
            QStringLiteral("search.start  typ=_mebrix._tcp  timeout_s=0"));
    }

    void lookupAfterTheEndIsTooLate()
    {
        TestLog log;
        auto browser = std::make_shared<ScriptedBrowser>();
        browser->known = { service(QStringLiteral("Slow"), 443, QStringLiteral("slow.local")) };
        std::function<void(const QStringList&)> answer;
        NsdDiscoveryService nsd(
            browser, log.get(), [&](const QString&, QObject*, std::function<void(const QStringList&)> done) {
                // Kept for later so that the test chooses the moment of the answer.
                answer = std::move(done);
            });
        QSignalSpy peers(&nsd, &DiscoveryService::peerFound);
        QSignalSpy finished(&nsd, &DiscoveryService::finished);
        nsd.discover(30s);
        // A stored callback means that the lookup is running and the peer has already been
        // reported once without addresses.
        QTRY_VERIFY(answer);
        QCoro::waitFor(nsd.stop());
        QCOMPARE(finished.size(), 1);
        answer({ QStringLiteral("10.0.0.3") });
        QTRY_VERIFY(log.events().contains(QStringLiteral("peer.zuspaet")));
        // Still that first report: the address that came after the end is logged and not passed
        // on.
        QCOMPARE(peers.size(), 1);
        QCOMPARE(log.line(QStringLiteral("peer.zuspaet")), QStringLiteral("peer.zuspaet  name=Slow"));
    }

    void startFailureEndsSearch()
    {
        TestLog log;
        auto browser = std::make_shared<ScriptedBrowser>();
        browser->startError = QStringLiteral("Avahi: Daemon not running");
        NsdDiscoveryService nsd(browser, log.get());
        QSignalSpy failed(&nsd, &DiscoveryService::failed);
        QSignalSpy finished(&nsd, &DiscoveryService::finished);
        nsd.discover(30s);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(failed.size(), 1);
        const auto failure = failed.at(0).at(0).value<DiscoveryFailure>();
        QCOMPARE(failure.typeName, QStringLiteral("DnsSdException"));
        QCOMPARE(failure.message, QStringLiteral("Avahi: Daemon not running"));
        // The failure carries the original exception, so a receiver can rethrow it and catch its
        // real type.
        QVERIFY_THROWS_EXCEPTION(DnsSdException, std::rethrow_exception(failure.error));
        QCOMPARE(log.line(QStringLiteral("plugin.fehler")),
            QStringLiteral("plugin.fehler  typ=DnsSdException  text=Avahi: Daemon not running"));
        // No discovery was ever created, so there is nothing to stop.
        QVERIFY(!log.events().contains(QStringLiteral("plugin.stopped")));
        QVERIFY(!nsd.isRunning());
    }

    void browserFailureDuringSearch()
    {
        TestLog log;
        auto browser = std::make_shared<ScriptedBrowser>();
        NsdDiscoveryService nsd(browser, log.get());
        QSignalSpy failed(&nsd, &DiscoveryService::failed);
        QSignalSpy finished(&nsd, &DiscoveryService::finished);
        nsd.discover(30s);
        QTRY_VERIFY(browser->last && browser->last->listening);
        // Has to be set before fail(), because the failure makes the search stop the discovery.
        browser->last->stopError = QStringLiteral("stop refused");
        browser->last->fail(QStringLiteral("Disconnected"));
        QTRY_COMPARE(finished.size(), 1);
        // The error from stopping is logged but not signalled, so the search reports one failure,
        // the one that ended it.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(log.line(QStringLiteral("plugin.fehler")),
            QStringLiteral("plugin.fehler  typ=DnsSdException  text=Disconnected"));
        QCOMPARE(log.line(QStringLiteral("plugin.stopfehler")),
            QStringLiteral("plugin.stopfehler  text=stop refused"));
    }

    void secondDiscoverIsRefused()
    {
        TestLog log;
        auto browser = std::make_shared<ScriptedBrowser>();
        NsdDiscoveryService nsd(browser, log.get());
        nsd.discover(30s);
        try {
            // The refusal is thrown straight from the call. The search already running is not
            // disturbed and still has to be stopped below.
            nsd.discover(30s);
            QFAIL("second discover accepted");
        } catch (const DiscoveryStateError& e) {
            QCOMPARE(e.message(), QStringLiteral("Es laeuft schon eine Suche — vorher stop() aufrufen."));
        }
        QCOMPARE(log.line(QStringLiteral("search.rejected")),
            QStringLiteral("search.rejected  grund=laeuft schon"));
        QCoro::waitFor(nsd.stop());
        nsd.discover(30s); // idle again
        QCoro::waitFor(nsd.stop());
    }

    // A browser whose start never returns does not hold the search beyond its time limit.
    void hangingStartStillTimesOut()
    {
        TestLog log;
        auto browser = std::make_shared<ScriptedBrowser>();
        browser->hang = true;
        NsdDiscoveryService nsd(browser, log.get());
        QSignalSpy finished(&nsd, &DiscoveryService::finished);
        nsd.discover(300ms);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(log.line(QStringLiteral("search.timeout")), QStringLiteral("search.timeout  gemeldet=0"));
        // The start that comes back later is stopped again, released, and reports nothing.
        Q_EMIT browser->released();
        // The search has ended by now, but the discovery that the late start delivers still has to
        // be stopped and destroyed.
        QTRY_COMPARE(browser->stops, 1);
        QTRY_VERIFY(!browser->last);
        QCOMPARE(finished.size(), 1);
    }

    // The real Avahi client against a bus that closes every connection: a failure, not a hang.
    void avahiWithoutBus()
    {
        bus->setMode(FakeSystemBus::Mode::Refuse);
        TestLog log;
        NsdDiscoveryService nsd({}, log.get());
        QSignalSpy failed(&nsd, &DiscoveryService::failed);
        QSignalSpy finished(&nsd, &DiscoveryService::finished);
        nsd.discover(20s);
        // The wait is shorter than the 20-second search, so finishing in time proves that the
        // failure ended it and not the time limit.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(failed.size(), 1);
        const QString line = log.line(QStringLiteral("plugin.fehler"));
        QVERIFY2(line.startsWith(QStringLiteral("plugin.fehler  typ=DnsSdException  text=Avahi: ")),
            qPrintable(line));
        QVERIFY(bus->connectionsSeen() >= 1);
    }

    // The real Avahi client against a bus that never answers: the UI thread keeps running, the
    // search ends at its time limit, and the late failure is still logged.
    void avahiHangDoesNotBlock()
    {
        bus->setMode(FakeSystemBus::Mode::Hang);
        // The counter runs on from the previous test, so only the increase counts.
        const int seenBefore = bus->connectionsSeen();
        TestLog log;
        NsdDiscoveryService nsd({}, log.get());
        QSignalSpy finished(&nsd, &DiscoveryService::finished);
        int ticks = 0;
        // Fires every 20 ms on this thread, about 50 times in the one-second search. Ten are
        // demanded, which leaves room for a slow machine, while a blocked thread would get far
        // fewer.
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(20);
        nsd.discover(1s);
        QTRY_VERIFY(bus->connectionsSeen() > seenBefore); // the client is stuck talking to the bus
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(!log.events().contains(QStringLiteral("plugin.started")));
        // stop() while the client is still stuck comes back at once.
        QElapsedTimer took;
        took.start();
        QCoro::waitFor(nsd.stop());
        QVERIFY(took.elapsed() < 1000);
        // Lets the stuck client go on. Service and log must still exist here, as its failure is
        // logged after the search has ended.
        bus->release();
        QTRY_VERIFY_WITH_TIMEOUT(log.events().contains(QStringLiteral("plugin.fehler")), 15000);
        // Back to refusing, so that a later connection fails quickly instead of hanging.
        bus->setMode(FakeSystemBus::Mode::Refuse);
    }
};

int main(int argc, char** argv)
{
    // libdbus reads the system bus address once per process: point it at the stand-in first.
    QTemporaryDir runtime;
    // Declared after the temporary directory and so destroyed before it, while the socket's
    // directory still exists.
    FakeSystemBus fakeBus(runtime.filePath(QStringLiteral("system_bus_socket")));
    bus = &fakeBus;
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", fakeBus.address().toUtf8());
    QCoreApplication app(argc, argv);
    TestNsdDiscovery test;
    // Qt Test runs the slots in the order of their declaration, so the two Avahi tests come last.
    return QTest::qExec(&test, argc, argv);
}

#include "test_nsd_discovery.moc"
