#pragma once

#include <QStringList>

namespace mebrix::host {

class HostWindow;

// The app's arguments: everything after the program name, exactly as given and in order. Read
// before QApplication, which takes its own options (-platform, -style, …) out of argv.
QStringList appArguments(int argc, const char* const* argv);

// The process's resident memory in KiB, or -1 when unknown.
qint64 residentMemoryKiB();

// Name of the environment variable that makes the host report its first frame and quit.
inline constexpr char kExitAfterFirstFrameVariable[] = "MEBRIX_EXIT_AFTER_FIRST_FRAME";

// For start-up measurements: when MEBRIX_EXIT_AFTER_FIRST_FRAME is set to 1, prints
// "first-frame monotonic_ns=<CLOCK_MONOTONIC> rss_kib=<resident KiB>" on standard output once the
// window's first frame is painted, and quits the application with exit code 0.
void exitAfterFirstFrameIfAsked(HostWindow& window);

} // namespace mebrix::host
