#include "host/host_process.h"

#include "host/host_window.h"

#include <QCoreApplication>
#include <QFile>
#include <chrono>
#include <cstdio>

namespace mebrix::host {

QStringList appArguments(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

qint64 residentMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // /proc files report size 0, so read line by line.
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (line.startsWith("VmRSS:")) {
            bool ok = false;
            const qint64 kib = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kib : -1;
        }
    }
    return -1;
}

void exitAfterFirstFrameIfAsked(HostWindow& window)
{
    if (qEnvironmentVariableIntValue(kExitAfterFirstFrameVariable) != 1)
        return;
    QObject::connect(&window, &HostWindow::firstFramePainted, &window, [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("first-frame monotonic_ns=%lld rss_kib=%lld\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
            static_cast<long long>(residentMemoryKiB()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

} // namespace mebrix::host
