/*
 * Flushes Qt's buffer first, because fsync covers only data the kernel already has.
 */
#include "platform/file_sync.h"

#include <unistd.h>

namespace mebrix::platform {

bool syncToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
    const int handle = file.handle();
    return handle >= 0 && ::fsync(handle) == 0;
}

} // namespace mebrix::platform
