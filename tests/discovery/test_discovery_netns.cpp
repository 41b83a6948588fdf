// Real multicast end to end: the emulator's advertiser in one network namespace, our searches in
// another, joined by a veth pair. The search half is this binary again, re-executed inside the
// client namespace with --probe; it prints one JSON line per event. Nothing here ever sends mDNS
// in the root namespace: the probe refuses to run there.
#include "discovery/combined_discovery_service.h"
#include "discovery/mdns_query_discovery.h"
#include "discovery/nsd_discovery_service.h"

#include "log_reader.h"
#include "network_namespaces.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace mebrix::discovery;
using namespace std::chrono_literals;

namespace {

const QString fingerprint = QStringLiteral("3F0A11D2C4B5A6978812AB34CD56EF7890123456789ABCDEF0123456789ABCD");

// ---- the search half, inside the client namespace ----

// True only when this process runs in the named namespace made by `ip netns add` (never the
// root one). /proc/1/ns is not readable in every container, so compare with the bind mount.
bool inNamedNamespace(const char* name)
{
    // A null name comes from a missing --netns. An empty one would compare against the folder
    // /run/netns itself, and a slash could lead out of it.
    if (!name || !*name || std::strchr(name, '/'))
        return false;
    struct stat mine { };
    struct stat named { };
    const std::string path = std::string("/run/netns/") + name;
    if (stat("/proc/self/ns/net", &mine) != 0 || stat(path.c_str(), &named) != 0)
        return false;
    // `ip netns add` mounts the namespace's file under its name, so from inside both paths lead to
    // the same inode. Inode numbers repeat across file systems, hence the device as well.
    return mine.st_ino == named.st_ino && mine.st_dev == named.st_dev;
}

// Compact JSON holds no newline, which lets runProbeIn() split the output by lines. Output to a
// pipe is buffered in blocks, so without the flush a killed probe would lose events it had already
// reported.
void printJson(const QJsonObject& object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int runProbe(int argc, char** argv)
{
    // Read from argv by hand, before a Qt or discovery object exists, so a refused probe returns 3
    // without having started a search. If --netns is the last argument it has no value, netns
    // stays null and the probe refuses.
    const char* netns = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--netns") == 0)
            netns = argv[i + 1];
    }
    if (!inNamedNamespace(netns)) {
        std::fputs("probe: refusing to search outside the test's network namespace\n", stderr);
        return 3;
    }
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // netns is declared here although it was read above: process() ends the program on an option
    // it does not know.
    parser.addOptions(
        { { QStringLiteral("probe"), QStringLiteral("mdns, nsd or combined"), QStringLiteral("mode") },
            { QStringLiteral("timeout"), QStringLiteral("ms"), QStringLiteral("ms") },
            { QStringLiteral("log-dir"), QStringLiteral("folder of discovery.log"), QStringLiteral("dir") },
            { QStringLiteral("stop-when-found"), QStringLiteral("stop at the first peer with addresses") },
            { QStringLiteral("netns"), QStringLiteral("the namespace this must run in"),
                QStringLiteral("name") } });
    parser.process(app);
    const QString mode = parser.value(QStringLiteral("probe"));
    const QString logDir = parser.value(QStringLiteral("log-dir"));
    DiscoveryLog log([logDir] { return logDir; });

    // Any mode other than mdns and nsd, an empty one included, gets the combined search. The
    // services are handed the address of log, so log is declared first and has to outlive them.
    DiscoveryService* service = nullptr;
    if (mode == QStringLiteral("mdns"))
        service = new MdnsQueryDiscovery(&log);
    else if (mode == QStringLiteral("nsd"))
        service = new NsdDiscoveryService({}, &log);
    else
        service = new CombinedDiscoveryService(
            { new NsdDiscoveryService({}, &log), new MdnsQueryDiscovery(&log) }, &log);

    const bool stopWhenFound = parser.isSet(QStringLiteral("stop-when-found"));
    QObject::connect(service, &DiscoveryService::peerFound, &app, [&](const AppliancePeer& peer) {
        QJsonObject txt;
        for (auto it = peer.attributes.constBegin(); it != peer.attributes.constEnd(); ++it)
            txt.insert(it.key(), it.value());
        printJson(
            { { QStringLiteral("event"), QStringLiteral("peer") }, { QStringLiteral("name"), peer.name },
                { QStringLiteral("host"), peer.host }, { QStringLiteral("port"), peer.port },
                { QStringLiteral("addresses"), QJsonArray::fromStringList(peer.addresses) },
                { QStringLiteral("txt"), txt } });
        // A peer without addresses is printed too, but the search goes on until one comes with
        // addresses.
        if (stopWhenFound && !peer.addresses.isEmpty())
            service->stop();
    });
    // A failure is passed on as an event and nothing more. The event loop ends with finished, so a
    // failure by itself does not change the exit code.
    QObject::connect(service, &DiscoveryService::failed, &app, [](const DiscoveryFailure& failure) {
        printJson({ { QStringLiteral("event"), QStringLiteral("failed") },
            { QStringLiteral("typ"), failure.typeName }, { QStringLiteral("text"), failure.message } });
    });
    QObject::connect(service, &DiscoveryService::finished, &app, [&] {
        printJson({ { QStringLiteral("event"), QStringLiteral("finished") } });
        log.flush();
        app.quit();
    });
    service->discover(std::chrono::milliseconds(parser.value(QStringLiteral("timeout")).toInt()));
    const int code = app.exec();
    // Deleted while the application and the log still exist, as the service was given the log's
    // address. The flush() after it takes in lines logged during the delete.
    delete service;
    log.flush();
    return code;
}

// ---- the test half, in the root namespace ----

struct ProbeResult {
    QList<QJsonObject> events;
    QStringList log;
    QString stderrText;
    int exitCode = -1;

    QList<QJsonObject> peers() const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& e : events) {
            if (e.value(QStringLiteral("event")).toString() == QStringLiteral("peer"))
                out.append(e);
        }
        return out;
    }
    // The event must be the whole line or be followed by the two spaces that stand before its
    // first field. So "mdns.stop" does not match a line that begins with "mdns.stopped".
    bool logHas(const QString& event) const
    {
        for (const QString& line : log) {
            if (line == event || line.startsWith(event + QStringLiteral("  ")))
                return true;
        }
        return false;
    }
    QString logLine(const QString& event) const
    {
        for (const QString& line : log) {
            if (line.startsWith(event + QStringLiteral("  ")) || line == event)
                return line;
        }
        return {};
    }
};

ProbeResult runProbeIn(const NamespacePair& pair, const QString& mode, int timeoutMs, bool stopWhenFound,
    const QString& busAddress)
{
    // The folder is deleted on return, so the log has to be read into the result before that.
    QTemporaryDir logDir;
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A network namespace does not hide Unix sockets reached by path. Without an address of its
    // own the probe could talk to the host's system bus, and through it to a daemon in the root
    // namespace.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
    probe.setProcessEnvironment(env);
    // The client namespace appears twice: the first tells ip where to run this binary, the second
    // tells the probe what inNamedNamespace() has to confirm.
    QStringList arguments { QStringLiteral("netns"), QStringLiteral("exec"), pair.clientSide(),
        QCoreApplication::applicationFilePath(), QStringLiteral("--netns"), pair.clientSide(),
        QStringLiteral("--probe"), mode, QStringLiteral("--timeout"), QString::number(timeoutMs),
        QStringLiteral("--log-dir"), logDir.path() };
    if (stopWhenFound)
        arguments << QStringLiteral("--stop-when-found");
    probe.start(QStringLiteral("ip"), arguments);
    ProbeResult result;
    // The 30 s on top of the search time cover start and shutdown: a search of 8,000 ms has 38 s
    // before it is killed. The second wait lets the killed process end before its output is read.
    if (!probe.waitForFinished(timeoutMs + 30000)) {
        probe.kill();
        probe.waitForFinished(5000);
    }
    // An exit code means something after a normal exit alone. A crash or kill gives -1, which the
    // checks for 0 cannot take for success.
    result.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            result.events.append(doc.object());
    }
    result.stderrText = QString::fromUtf8(probe.readAllStandardError());
    QFile file(logDir.filePath(QStringLiteral("discovery.log")));
    if (file.open(QIODevice::ReadOnly)) {
        // Cuts off the time, up to and including the first two spaces. In "2025-03-04T05:06:07.089
        // mdns.stop" they start at 23, so the text from 25 on is kept: "mdns.stop".
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            result.log.append(line.mid(line.indexOf(QStringLiteral("  ")) + 2));
    }
    return result;
}

// A failed QCOMPARE returns from this helper alone: the test is marked as failed, but the caller's
// next lines still run.
void verifyDemoPeer(const QJsonObject& peer, const NamespacePair& pair, bool withPinSni = true)
{
    QCOMPARE(peer.value(QStringLiteral("name")).toString(), QStringLiteral("Mebrix Demo._mebrix._tcp.local"));
    QCOMPARE(peer.value(QStringLiteral("host")).toString(), QStringLiteral("mebrix-demo.local"));
    QCOMPARE(peer.value(QStringLiteral("port")).toInt(), 8443);
    // The whole array is compared, so a second address fails the test just like a missing one.
    QCOMPARE(peer.value(QStringLiteral("addresses")).toArray(), QJsonArray { pair.advertiserAddress() });
    QJsonObject txt { { QStringLiteral("name"), QStringLiteral("Mebrix Demo") },
        { QStringLiteral("device"), QStringLiteral("mebrix-demo") }, { QStringLiteral("fp"), fingerprint } };
    if (withPinSni)
        txt.insert(QStringLiteral("pin-sni"), QStringLiteral("mebrix-demo.local"));
    QCOMPARE(peer.value(QStringLiteral("txt")).toObject(), txt);
}

} // namespace

class TestDiscoveryNetns : public QObject {
    Q_OBJECT

private:
    // Declared before m_advertiser and so destroyed after it, because the advertiser runs inside
    // one of the pair's namespaces.
    std::unique_ptr<NamespacePair> m_pair;
    std::unique_ptr<ChildProcess> m_advertiser;

    void startAdvertiser()
    {
        m_advertiser = std::make_unique<ChildProcess>();
        // MEBRIX_SOURCE_DIR must name the source tree. If it is unset the path begins at /tools,
        // and the wait for the ready line fails unless the script happens to be there.
        const QString script = qEnvironmentVariable("MEBRIX_SOURCE_DIR")
            + QStringLiteral("/tools/appliance-emulator/mebrix-advertise");
        m_advertiser->process().start(QStringLiteral("ip"),
            { QStringLiteral("netns"), QStringLiteral("exec"), m_pair->advertiserSide(),
                QStringLiteral("/usr/bin/python3"), script, QStringLiteral("--address"),
                m_pair->advertiserAddress(), QStringLiteral("--port"), QStringLiteral("8443"),
                QStringLiteral("--name"), QStringLiteral("Mebrix Demo"), QStringLiteral("--fp"), fingerprint,
                QStringLiteral("--pin-sni"), QStringLiteral("mebrix-demo.local") });
        QVERIFY2(m_advertiser->waitForLine(QStringLiteral("\"ready\": true"), 20000),
            qPrintable(m_advertiser->output()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("needs root for network namespaces");
        if (NamespacePair::run(QStringLiteral("ip"), { QStringLiteral("-V") }) != 0)
            QSKIP("iproute2 missing");
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
            QSKIP("python3 missing");
        NamespacePair::removeStale();
    }

    void init()
    {
        // That test makes its own pair and needs no advertiser. Both members stay null, and
        // cleanup() can reset them all the same.
        if (qstrcmp(QTest::currentTestFunction(), "probeRefusesRootNamespace") == 0)
            return;
        m_pair = std::make_unique<NamespacePair>();
        QVERIFY2(m_pair->ok(), qPrintable(m_pair->error()));
        startAdvertiser();
    }

    void cleanup()
    {
        // The process goes before its namespace: a namespace that still has a process in it lives
        // on after its name is deleted.
        m_advertiser.reset();
        m_pair.reset(); // deletes the namespaces, also after a failed check
    }

    void probeRefusesRootNamespace()
    {
        QProcess probe;
        // Also when it names a namespace it is not in.
        NamespacePair pair;
        QVERIFY2(pair.ok(), qPrintable(pair.error()));
        // Started without ip, so the probe runs in the test's own namespace. The named one exists
        // and stat() can succeed for both, which leaves the refusal to the inode comparison.
        probe.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--netns"), pair.clientSide(), QStringLiteral("--probe"),
                QStringLiteral("mdns") });
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitCode(), 3);
    }

    void queryDiscoveryFindsAdvertiser()
    {
        const ProbeResult result = runProbeIn(*m_pair, QStringLiteral("mdns"), 8000, true, QString());
        QCOMPARE(result.exitCode, 0);
        const QList<QJsonObject> peers = result.peers();
        QVERIFY2(!peers.isEmpty(), qPrintable(result.log.join(u'\n') + result.stderrText));
        // The probe stops at the first peer with addresses. Reports before it may have none, so
        // the last one is checked.
        verifyDemoPeer(peers.constLast(), *m_pair);
        // One socket on the veth only (no loopback), the question answered, the peer logged.
        QCOMPARE(result.log.filter(QRegularExpression(QStringLiteral("^mdns\\.socket  "))).size(), 1);
        QVERIFY(result.logLine(QStringLiteral("mdns.socket"))
                    .startsWith(QStringLiteral("mdns.socket  karte=%1  adresse=%2  port=")
                                    .arg(m_pair->clientInterface(), m_pair->clientAddress())));
        QVERIFY(result.logLine(QStringLiteral("mdns.paket"))
                    .startsWith(QStringLiteral("mdns.paket  von=%1  karte=%2  eintraege=")
                                    .arg(m_pair->advertiserAddress(), m_pair->clientInterface())));
        QCOMPARE(result.logLine(QStringLiteral("mdns.found")),
            QStringLiteral("mdns.found  name=Mebrix Demo  host=mebrix-demo.local  port=8443  adressen=%1  "
                           "txt=device,fp,name,pin-sni")
                .arg(m_pair->advertiserAddress()));
        QVERIFY(result.logHas(QStringLiteral("mdns.stop")));
    }

    // The search keeps asking every 2 s: an appliance that starts late is still found.
    void queryDiscoveryFindsLateAdvertiser()
    {
        // init() has already started an advertiser. It has to go first, or the probe would find it
        // at once and the test would show nothing about late starts.
        m_advertiser.reset();
        QTemporaryDir logDir;
        QProcess probe;
        // runProbeIn() blocks until the probe has ended, but here the advertiser must start while
        // the probe is running, so the process is handled directly.
        probe.start(QStringLiteral("ip"),
            { QStringLiteral("netns"), QStringLiteral("exec"), m_pair->clientSide(),
                QCoreApplication::applicationFilePath(), QStringLiteral("--netns"), m_pair->clientSide(),
                QStringLiteral("--probe"), QStringLiteral("mdns"), QStringLiteral("--timeout"),
                QStringLiteral("15000"), QStringLiteral("--log-dir"), logDir.path(),
                QStringLiteral("--stop-when-found") });
        QVERIFY(probe.waitForStarted());
        startAdvertiser();
        QVERIFY(probe.waitForFinished(40000));
        QString peerLine;
        for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
            if (line.contains("\"event\":\"peer\""))
                peerLine = QString::fromUtf8(line);
        }
        QVERIFY2(peerLine.contains(m_pair->advertiserAddress()), qPrintable(peerLine));
    }

    void platformDiscoveryWithAvahi()
    {
        // Has to live until the probe is done, which reaches Avahi through its bus address. Where
        // the daemon cannot run, the test is skipped instead of failed.
        AvahiInNamespace avahi(*m_pair);
        if (!avahi.ok())
            QSKIP(qPrintable(QStringLiteral("Avahi cannot run in a namespace here: ") + avahi.error()));
        const ProbeResult result
            = runProbeIn(*m_pair, QStringLiteral("nsd"), 10000, true, avahi.busAddress());
        QCOMPARE(result.exitCode, 0);
        const QList<QJsonObject> peers = result.peers();
        QVERIFY2(!peers.isEmpty(), qPrintable(result.log.join(u'\n') + result.stderrText));
        verifyDemoPeer(peers.constLast(), *m_pair);
        QVERIFY(result.logHas(QStringLiteral("plugin.started")));
        // Here adressen is a count, while peer.gemeldet below lists the addresses themselves.
        QCOMPARE(result.logLine(QStringLiteral("plugin.found")),
            QStringLiteral(
                "plugin.found  name=Mebrix Demo  typ=_mebrix._tcp  host=mebrix-demo.local  port=8443  "
                "adressen=1  txt=device,fp,name,pin-sni"));
        QCOMPARE(result.logLine(QStringLiteral("peer.gemeldet")),
            QStringLiteral("peer.gemeldet  name=Mebrix Demo  host=mebrix-demo.local  port=8443  adressen=%1")
                .arg(m_pair->advertiserAddress()));
        QVERIFY(result.logHas(QStringLiteral("plugin.stopped")));
    }

    // Both searches find the same appliance; the caller gets it once.
    void combinedWithAvahiReportsOnce()
    {
        AvahiInNamespace avahi(*m_pair);
        if (!avahi.ok())
            QSKIP(qPrintable(QStringLiteral("Avahi cannot run in a namespace here: ") + avahi.error()));
        // Without stopping at the first find, the search runs its full 4,000 ms. That gives a
        // second report of the same appliance time to show up, and it is why both timeouts are
        // expected below.
        const ProbeResult result
            = runProbeIn(*m_pair, QStringLiteral("combined"), 4000, false, avahi.busAddress());
        QCOMPARE(result.exitCode, 0);
        // Both ways must have found the appliance. Otherwise a single peer could mean that one
        // search was silent, not that the duplicate was held back.
        QVERIFY(result.logHas(QStringLiteral("peer.gemeldet")));
        QVERIFY(result.logHas(QStringLiteral("mdns.found")));
        QCOMPARE(result.peers().size(), 1);
        verifyDemoPeer(result.peers().constFirst(), *m_pair);
        QVERIFY(result.logHas(QStringLiteral("search.timeout")));
        QVERIFY(result.logHas(QStringLiteral("mdns.timeout")));
        QCOMPARE(
            result.events.constLast().value(QStringLiteral("event")).toString(), QStringLiteral("finished"));
    }

    // A system bus without an Avahi daemon: the platform search fails and says so in the log,
    // the query search still finds the appliance.
    void combinedWithoutDaemonFindsViaQuery_data()
    {
        QTest::addColumn<bool>("busRunning");
        QTest::newRow("bus without Avahi") << true;
        QTest::newRow("no bus at all") << false;
    }
    void combinedWithoutDaemonFindsViaQuery()
    {
        QFETCH(bool, busRunning);
        QTemporaryDir busDir;
        std::unique_ptr<PrivateSystemBus> bus;
        // Nothing creates this socket in the fresh folder, so connecting to it fails. The address
        // is used as it stands in the row without a bus.
        QString address = QStringLiteral("unix:path=") + busDir.filePath(QStringLiteral("no_bus_here"));
        if (busRunning) {
            bus = std::make_unique<PrivateSystemBus>();
            QVERIFY2(bus->ok(), qPrintable(bus->error()));
            address = bus->address();
        }
        const ProbeResult result = runProbeIn(*m_pair, QStringLiteral("combined"), 3000, false, address);
        QCOMPARE(result.exitCode, 0);
        const QString failure = result.logLine(QStringLiteral("plugin.fehler"));
        // The text after "Avahi: " is left open, so one check serves both rows. The failure is
        // expected twice in the log: here with the exception type, in weg.fehler with the name of
        // the service.
        QVERIFY2(failure.startsWith(QStringLiteral("plugin.fehler  typ=DnsSdException  text=Avahi: ")),
            qPrintable(result.log.join(u'\n')));
        QVERIFY(result.logLine(QStringLiteral("weg.fehler"))
                    .startsWith(QStringLiteral("weg.fehler  dienst=NsdDiscoveryService  text=Avahi: ")));
        QCOMPARE(result.peers().size(), 1);
        verifyDemoPeer(result.peers().constFirst(), *m_pair);
        QCOMPARE(
            result.events.constLast().value(QStringLiteral("event")).toString(), QStringLiteral("finished"));
    }
};

int main(int argc, char** argv)
{
    // --probe is looked for before Qt Test sees the arguments, since qExec() would reject an
    // option it does not know. runProbe() also makes its own QCoreApplication, and a process may
    // have just one at a time.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--probe") == 0)
            return runProbe(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestDiscoveryNetns test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_discovery_netns.moc"
