/*
 * Builds an isolated network for discovery tests by driving ip, dbus-daemon and avahi-daemon as
 * child processes. A pair of namespaces comes first; the Avahi object then starts its own bus and
 * runs the daemon in the client namespace, pointed at that bus. Constructors do not throw on a
 * failed step: they store the text in m_error, leave m_ok false and return, so callers check ok()
 * first. Long-running children count as ready once a known text shows up in their output.
 */
#include "network_namespaces.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {
std::atomic<int> counter { 0 };
const QString prefix = QStringLiteral("mbxd");
} // namespace

// A command that crashed gives -1 as well. stdout and stderr arrive merged in `output`, which
// stays untouched when the program could not start.
int NamespacePair::run(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return -1;
    p.waitForFinished(30000);
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void NamespacePair::removeStale()
{
    QString list;
    run(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("list") }, &list);
    // Must match the names the constructor builds: in "mbxd4711x2a" the captured owner is 4711.
    // The prefix is spelled out here, so a change to `prefix` has to be made in both places.
    static const QRegularExpression ours(QStringLiteral("^mbxd(\\d+)x\\d+[ab]\\b"));
    for (const QString& line : list.split(u'\n', Qt::SkipEmptyParts)) {
        const auto match = ours.match(line);
        if (!match.hasMatch())
            continue;
        const pid_t owner = match.captured(1).toInt();
        // Signal 0 delivers nothing and only asks whether the process exists, so the namespaces of
        // a test run still going on are left alone.
        if (owner == getpid() || ::kill(owner, 0) == 0)
            continue;
        // `ip netns list` can append an id after the name, as in "mbxd4711x2a (id: 0)"; only the
        // first word is the name.
        run(QStringLiteral("ip"),
            { QStringLiteral("netns"), QStringLiteral("delete"), line.section(u' ', 0, 0) });
    }
}

NamespacePair::NamespacePair()
{
    // In process 4711 the first pair becomes mbxd4711x1a and mbxd4711x1b. The pid keeps parallel
    // test processes apart, the counter keeps pairs within one process apart.
    const QString base = prefix + QString::number(getpid()) + u'x' + QString::number(++counter);
    m_a = base + u'a';
    m_b = base + u'b';
    // Interface names live inside the namespaces, but keep them short and distinct anyway.
    m_vethA = QStringLiteral("mva%1").arg(counter.load());
    m_vethB = QStringLiteral("mvb%1").arg(counter.load());
    const QString ip = QStringLiteral("ip");
    // The order matters: both namespaces must exist before the veth ends are placed in them, and
    // each link must be up before a route through it is accepted.
    const QList<QStringList> steps {
        { QStringLiteral("netns"), QStringLiteral("add"), m_a },
        { QStringLiteral("netns"), QStringLiteral("add"), m_b },
        { QStringLiteral("link"), QStringLiteral("add"), m_vethA, QStringLiteral("netns"), m_a,
            QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
            m_vethB, QStringLiteral("netns"), m_b },
        { QStringLiteral("-n"), m_a, QStringLiteral("addr"), QStringLiteral("add"),
            advertiserAddress() + QStringLiteral("/24"), QStringLiteral("dev"), m_vethA },
        { QStringLiteral("-n"), m_b, QStringLiteral("addr"), QStringLiteral("add"),
            clientAddress() + QStringLiteral("/24"), QStringLiteral("dev"), m_vethB },
        { QStringLiteral("-n"), m_a, QStringLiteral("link"), QStringLiteral("set"), m_vethA,
            QStringLiteral("up") },
        { QStringLiteral("-n"), m_b, QStringLiteral("link"), QStringLiteral("set"), m_vethB,
            QStringLiteral("up") },
        { QStringLiteral("-n"), m_a, QStringLiteral("route"), QStringLiteral("add"),
            QStringLiteral("224.0.0.0/4"), QStringLiteral("dev"), m_vethA },
        { QStringLiteral("-n"), m_b, QStringLiteral("route"), QStringLiteral("add"),
            QStringLiteral("224.0.0.0/4"), QStringLiteral("dev"), m_vethB },
    };
    for (const QStringList& step : steps) {
        QString output;
        if (run(ip, step, &output) != 0) {
            // The first failing step ends the setup. The constructor still returns normally, so
            // the destructor runs and removes whatever was created up to here.
            m_error = QStringLiteral("ip %1: %2").arg(step.join(u' '), output.trimmed());
            return;
        }
    }
    m_ok = true;
}

NamespacePair::~NamespacePair()
{
    run(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("delete"), m_a });
    run(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("delete"), m_b });
}

ChildProcess::~ChildProcess()
{
    terminate();
}

// Asks politely first, so that the child can clean up, and kills it only after 10 seconds. Waiting
// after either signal is what reaps it. Calling this again on an ended process does nothing.
void ChildProcess::terminate()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ChildProcess::waitForLine(const QString& marker, int timeoutMs)
{
    // Output is collected in m_seen across rounds and calls, so a marker split over two reads is
    // still found, and so is one printed before this call. Reading comes before the state check so
    // that the last words of a process that just ended still count.
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        m_seen += QString::fromUtf8(m_process.readAllStandardOutput());
        m_seen += QString::fromUtf8(m_process.readAllStandardError());
        if (m_seen.contains(marker))
            return true;
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        // The wait reacts to stdout only, the current read channel; the 200 ms limit makes sure
        // that text on stderr is looked at soon too.
        m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
    }
}

PrivateSystemBus::PrivateSystemBus()
{
    const QString socket = m_dir.filePath(QStringLiteral("system_bus_socket"));
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write ") + config;
        return;
    }
    // Everyone may own and call everything: nothing but this test ever connects.
    f.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)")
                .arg(socket)
                .toUtf8());
    f.close();
    // --nofork keeps the daemon as our direct child, so that terminate() reaches it. The address
    // it prints on stdout is the sign that it listens.
    m_bus.process().start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    if (!m_bus.waitForLine(QStringLiteral("unix:path="), 10000)) {
        m_error = QStringLiteral("dbus-daemon: ") + m_bus.output();
        return;
    }
    m_address = QStringLiteral("unix:path=") + socket;
    m_ok = true;
}

AvahiInNamespace::AvahiInNamespace(const NamespacePair& pair)
{
    if (!m_bus.ok()) {
        m_error = m_bus.error();
        return;
    }
    // The config lives in the bus's temporary folder and is removed along with it. m_bus is
    // declared before m_avahi, so the daemon is stopped before its bus and this folder go away.
    const QString avahiConfig = m_bus.folder() + QStringLiteral("/avahi-daemon.conf");
    {
        QFile f(avahiConfig);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=%1\n"
                               "[wide-area]\nenable-wide-area=no\n[publish]\ndisable-publishing=yes\n")
                    .arg(pair.clientInterface())
                    .toUtf8());
    }

    // avahi-daemon keeps its pid file and socket under /run/avahi-daemon: give it a /run of its
    // own (a private mount namespace) so that several test runs never meet.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus.address());
    m_avahi.process().setProcessEnvironment(env);
    // ip, unshare and, through `exec`, the shell each replace themselves with the next program, so
    // the process we hold ends up being avahi-daemon and terminate() hits it directly. A network
    // namespace does not hide Unix sockets that have a path, so the bus outside it stays
    // reachable.
    m_avahi.process().start(QStringLiteral("ip"),
        { QStringLiteral("netns"), QStringLiteral("exec"), pair.clientSide(), QStringLiteral("unshare"),
            QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
            QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral(
                "mount -t tmpfs tmpfs /run && exec avahi-daemon -f '%1' --no-chroot --no-drop-root "
                "--no-rlimits --no-proc-title")
                .arg(avahiConfig) });
    if (!m_avahi.waitForLine(QStringLiteral("Server startup complete"), 15000)) {
        m_error = QStringLiteral("avahi-daemon: ") + m_avahi.output();
        return;
    }
    m_ok = true;
}
