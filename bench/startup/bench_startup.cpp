// Starts the built Mebrix again and again with MEBRIX_EXIT_AFTER_FIRST_FRAME=1 and measures the
// time from spawning it to its first painted frame (the host prints its CLOCK_MONOTONIC stamp
// then, the same clock as std::chrono::steady_clock here) and its resident memory at that moment.
// Runs on the offscreen platform and, where Xvfb is installed, on X11 under an Xvfb of its own.
//
// Measures Mebrix (when built) and mebrix_host_shell, the host with an empty app.
//   bench_startup [--benchmark_filter=REGEX]   (10 starts per case; mean, median, stddev reported)
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Start {
    double seconds = 0;
    double rssKiB = 0;
};

// Points at a temporary directory owned by main, which sets it before any benchmark runs;
// startOnce dereferences it unchecked.
QTemporaryDir* g_home = nullptr;

// Runs the program once, blocking until it exits, and returns its figures, or nothing with the
// reason in *error.
std::optional<Start> startOnce(
    const QString& executable, const QString& platform, const QString& display, QString* error)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("MEBRIX_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    // Home, config and data all lie in the temporary folder, so a start neither reads nor changes
    // the user's own settings. The ten starts of a case share that folder, so a later one finds
    // what an earlier one left there.
    env.insert(QStringLiteral("HOME"), g_home->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), g_home->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), g_home->filePath(QStringLiteral("data")));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    QProcess host;
    host.setProcessEnvironment(env);
    // Taken right before start(), so the cost of creating the process is part of the result.
    const auto spawned = std::chrono::steady_clock::now();
    host.start(executable, {});
    // A start that runs past 60 s or exits non-zero is a failure. kill() ends a process that is
    // still running, and the second wait lets the last of its error output arrive before it is
    // read.
    if (!host.waitForFinished(60000) || host.exitCode() != 0) {
        host.kill();
        host.waitForFinished();
        *error
            = QStringLiteral("Mebrix failed: ") + QString::fromUtf8(host.readAllStandardError().right(400));
        return std::nullopt;
    }
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const auto match
        = QRegularExpression(QStringLiteral("first-frame monotonic_ns=(\\d+) rss_kib=(-?\\d+)")).match(out);
    if (!match.hasMatch()) {
        *error = QStringLiteral("no first-frame line: ") + out.right(400);
        return std::nullopt;
    }
    // Both stamps are subtracted as whole nanoseconds and only the difference becomes a double: a
    // frame at 5400000000 and a spawn at 5000000000 give 0.4 s.
    const qint64 frameNs = match.captured(1).toLongLong();
    const qint64 spawnedNs
        = std::chrono::duration_cast<std::chrono::nanoseconds>(spawned.time_since_epoch()).count();
    return Start { double(frameNs - spawnedNs) / 1e9, match.captured(2).toDouble() };
}

void coldStart(benchmark::State& state, QString executable, QString platform, QString display)
{
    double rss = 0;
    for (auto _ : state) {
        QString error;
        const std::optional<Start> start = startOnce(executable, platform, display, &error);
        if (!start) {
            // One failed start ends the case; no time is set for it.
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.SetIterationTime(start->seconds);
        rss = start->rssKiB;
    }
    // Holds the value of the last start. With one iteration per repetition that is the only one,
    // so the library's mean and deviation over the repetitions apply to memory too.
    state.counters[QStringLiteral("rss_MiB").toStdString()] = rss / 1024.0;
}

// An Xvfb of our own; its display number, or nothing when it cannot start.
struct Xvfb {
    pid_t pid = -1;
    QString display;

    Xvfb()
    {
        // The child inherits the write end and Xvfb writes its chosen display number there, so no
        // free number has to be guessed.
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                "1920x1080x24", static_cast<char*>(nullptr));
            // Reached only when Xvfb could not be executed. _exit skips the exit handlers and
            // buffered output copied from the parent.
            _exit(127);
        }
        // The parent must drop its own write end, or read() would not see end of file when the
        // child dies without writing.
        close(fds[1]);
        std::string number;
        pollfd readable { fds[0], POLLIN, 0 };
        // Each byte may take up to 20 s to come. The bytes "99" and a newline give the display
        // ":99"; end of file at once leaves the display empty.
        while (poll(&readable, 1, 20000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty())
            display = QStringLiteral(":") + QString::fromStdString(number);
    }
    ~Xvfb()
    {
        // pid is -1 when the pipe or the fork failed, and kill(-1) would signal every process the
        // user may signal.
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        // Reaps the child, also one that had already exited because Xvfb is not installed.
        waitpid(pid, &status, 0);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    g_home = &home;
    // Lives until main returns, so the server stays up for all X11 cases.
    Xvfb xvfb;

    const auto add = [](const QString& name, const QString& executable, QString platform, QString display) {
        // A single iteration repeated ten times makes every start a sample of its own, which the
        // mean, median and deviation need. Manual time makes the library use the value from
        // SetIterationTime instead of the time around the loop body.
        benchmark::RegisterBenchmark(name.toStdString().c_str(), coldStart, executable, platform, display)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(10)
            ->ReportAggregatesOnly(true);
    };
    const QList<std::pair<QString, QString>> programs {
        { QStringLiteral("Mebrix"), QStringLiteral(MEBRIX_EXECUTABLE) },
        { QStringLiteral("host_shell"), QStringLiteral(MEBRIX_HOST_SHELL) },
    };
    for (const auto& [name, executable] : programs) {
        // A program that is not built is named on stderr and left out, and the other one is still
        // measured.
        if (!QFileInfo(executable).isExecutable()) {
            std::fprintf(stderr, "%s not built: not measured\n", qPrintable(executable));
            continue;
        }
        add(name + QStringLiteral("/cold_start_to_first_frame/offscreen"), executable,
            QStringLiteral("offscreen"), {});
        if (!xvfb.display.isEmpty())
            add(name + QStringLiteral("/cold_start_to_first_frame/xcb_xvfb"), executable,
                QStringLiteral("xcb"), xvfb.display);
    }
    if (xvfb.display.isEmpty())
        std::fprintf(stderr, "Xvfb not available: X11 start not measured\n");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
