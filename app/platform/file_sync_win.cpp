/*
 * Flushes Qt's buffer, then the system's; FlushFileBuffers needs the Windows handle behind the C
 * runtime descriptor, hence the conversion.
 */
#include "platform/file_sync.h"

#include <io.h>
#include <windows.h>

namespace mebrix::platform {

bool syncToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
    const int descriptor = file.handle();
    if (descriptor < 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

} // namespace mebrix::platform
