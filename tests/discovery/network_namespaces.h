#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Two network namespaces joined by a veth pair, with a route for 224.0.0.0/4 on each side so that
// multicast leaves through the veth. Names are unique per process and run; the destructor deletes
// both namespaces (and with them the veth) whatever happened in between.
class NamespacePair {
public:
    NamespacePair();
    ~NamespacePair();
    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    QString advertiserSide() const { return m_a; }
    QString clientSide() const { return m_b; }
    QString advertiserAddress() const { return QStringLiteral("10.231.0.1"); }
    QString clientAddress() const { return QStringLiteral("10.231.0.2"); }
    QString clientInterface() const { return m_vethB; }

    // Namespaces left behind by test processes that died.
    static void removeStale();

    // Runs a command to its end; returns its exit code (-1 when it could not start).
    static int run(const QString& program, const QStringList& arguments, QString* output = nullptr);

private:
    QString m_a;
    QString m_b;
    QString m_vethA;
    QString m_vethB;
    bool m_ok = false;
    QString m_error;
};

// A child process that is always terminated and reaped.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    QProcess& process() { return m_process; }
    // Waits until a line containing `marker` appears on stdout or stderr (or the process ends).
    bool waitForLine(const QString& marker, int timeoutMs);
    QString output() const { return m_seen; }
    void terminate();

private:
    QProcess m_process;
    QString m_seen;
};

// A throwaway system D-Bus of this test only (a Unix socket in a temporary folder).
class PrivateSystemBus {
public:
    PrivateSystemBus();
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString address() const { return m_address; }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    ChildProcess m_bus;
    QString m_address;
    bool m_ok = false;
    QString m_error;
};

// A private system bus with an Avahi daemon inside the client namespace, browsing only the veth.
class AvahiInNamespace {
public:
    explicit AvahiInNamespace(const NamespacePair& pair);
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString busAddress() const { return m_bus.address(); }

private:
    PrivateSystemBus m_bus;
    ChildProcess m_avahi;
    bool m_ok = false;
    QString m_error;
};
