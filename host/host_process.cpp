/*
 * Start-up helpers: collects the arguments, reads resident memory from /proc, and ties the
 * window's first-frame signal to a printed measurement and exit.
 */
#include "host/host_process.h"

#include "host/host_window.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // "VmRSS:" is 6 characters, so parsing starts behind it: "VmRSS:  5120 kB" gives 5120. An
        // unmoved end pointer means no number was found.
        if (line.rfind("VmRSS:", 0) == 0) {
            char* end = nullptr;
            const long long kib = std::strtoll(line.c_str() + 6, &end, 10);
            return end != line.c_str() + 6 ? kib : -1;
        }
    }
    // Also reached where /proc doesn't exist.
    return -1;
}

void exitAfterFirstFrameIfAsked(HostWindow& window)
{
    // An unset or non-numeric variable reads as 0.
    if (qEnvironmentVariableIntValue(kExitAfterFirstFrameVariable) != 1)
        return;
    QObject::connect(&window, &HostWindow::firstFramePainted, &window, [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("first-frame monotonic_ns=%lld rss_kib=%lld\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
            static_cast<long long>(residentMemoryKiB()));
        // Piped output is buffered, so the line is pushed out before quitting.
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

} // namespace mebrix::host
