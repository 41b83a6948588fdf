/*
 * Looks for a console and enters a COM apartment on construction, then leaves COM on destruction.
 * A new console is allocated only when attaching to the parent's fails and a debugger is present;
 * stdout and stderr are then pointed at it.
 */
#include "host/platform_session.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <io.h>

namespace mebrix::host {
namespace {

void reopenOnConsole(FILE* stream)
{
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        _dup2(_fileno(stdout), _fileno(stream));
    // Unbuffered, so text appears at once and is not lost if the process ends abruptly.
    setvbuf(stream, nullptr, _IONBF, 0);
}

} // namespace

PlatformSession::PlatformSession()
{
    // A GUI-subsystem program has no console of its own.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent() && AllocConsole()) {
        reopenOnConsole(stdout);
        reopenOnConsole(stderr);
    }
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, meaning COM was already initialised on this thread, counts as success too and also
    // needs its CoUninitialize. A failed call must not be balanced.
    m_comInitialised = SUCCEEDED(result);
}

PlatformSession::~PlatformSession()
{
    if (m_comInitialised)
        CoUninitialize();
}

} // namespace mebrix::host
#endif
