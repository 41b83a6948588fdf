#pragma once

#include <QtGlobal>

namespace mebrix::host {

// While armed, a fatal Qt error (no display to connect to, no usable platform plug-in, no window)
// ends the process with exit code 1 after Qt has printed its message, instead of aborting: the
// window could not be created. Installed before QApplication, released once the window exists.
class StartupGuard final {
    Q_DISABLE_COPY_MOVE(StartupGuard)
public:
    static constexpr int kExitCode = 1;

    StartupGuard();
    ~StartupGuard();

    void release();
};

} // namespace mebrix::host
