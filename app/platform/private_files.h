#pragma once

#include <QFile>
#include <QString>

namespace mebrix::platform {

// Recordings, probes and logs hold what people said and where they met: only their owner may
// read them. Folders are made 0700 and files 0600, whatever the umask.
inline constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kPrivateFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates the folder and every missing parent as 0700; an existing folder at `path` itself is
// narrowed to 0700 (its parents are left as they are). False when it cannot be made.
bool makePrivateFolder(const QString& path);

// Opens `file` (its name set) with `mode`; a file it creates is 0600 from the start, an existing
// one is narrowed to 0600.
bool openPrivate(QFile& file, QIODevice::OpenMode mode);

} // namespace mebrix::platform
