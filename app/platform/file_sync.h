#pragma once

#include <QFileDevice>

namespace mebrix::platform {

// Flushes Qt's buffer of an open file and asks the operating system to put its data on the disk
// (fsync on Linux, FlushFileBuffers on Windows). False when either step fails.
bool syncToDisk(QFileDevice& file);

} // namespace mebrix::platform
