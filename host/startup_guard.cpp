/*
 * Puts a message handler in front of Qt's current one and, while armed, turns a fatal message into
 * a plain process exit. The state is global because Qt's handler is a bare function pointer, so
 * one guard at a time is assumed.
 */
#include "host/startup_guard.h"

#include <QMessageLogContext>
#include <QString>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace mebrix::host {
namespace {

QtMessageHandler g_previous = nullptr;
std::atomic_bool g_armed = false;

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previous)
        g_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    // Returning from a fatal message would let Qt abort. _Exit runs no destructors and need not
    // flush streams, hence the explicit flush.
    if (type == QtFatalMsg && g_armed) {
        std::fflush(stderr);
        std::_Exit(StartupGuard::kExitCode);
    }
}

} // namespace

StartupGuard::StartupGuard()
{
    g_armed = true;
    g_previous = qInstallMessageHandler(handleMessage);
}

StartupGuard::~StartupGuard()
{
    release();
}

void StartupGuard::release()
{
    // The exchange lets only the first call restore the old handler; the destructor's call after
    // an early release does nothing.
    if (!g_armed.exchange(false))
        return;
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

} // namespace mebrix::host
