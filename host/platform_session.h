#pragma once

#include <QtGlobal>

namespace mebrix::host {

// What the platform needs around the whole run of the host, before QApplication and until the
// end of main(). Windows: attaches to the parent's console (so messages reach a terminal the host
// was started from) and initialises COM apartment-threaded on the main thread. Linux: nothing.
class PlatformSession final {
    Q_DISABLE_COPY_MOVE(PlatformSession)
public:
    PlatformSession();
    ~PlatformSession();

private:
    bool m_comInitialised = false;
};

} // namespace mebrix::host
