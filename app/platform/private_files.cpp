#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <utility>

namespace mebrix::platform {

bool makePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Walk up to the first folder that exists, then create the rest one by one as 0700.
    QStringList missing;
    QString at = target;
    while (!QFileInfo(at).exists()) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            return false;
        at = parent;
    }
    if (!QFileInfo(at).isDir())
        return false;
    for (const QString& folder : std::as_const(missing)) {
        if (!QDir().mkdir(folder, kPrivateFolder) && !QFileInfo(folder).isDir())
            return false;
    }
    if (missing.isEmpty())
        QFile::setPermissions(target, kPrivateFolder);
    return QFileInfo(target).isDir();
}

bool openPrivate(QFile& file, QIODevice::OpenMode mode)
{
    if (!file.open(mode, kPrivateFile))
        return false;
    // The permissions above apply only to a file the open created.
    file.setPermissions(kPrivateFile);
    return true;
}

} // namespace mebrix::platform
