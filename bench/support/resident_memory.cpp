/*
 * Multiplies the process's resident page count by the page size and scales it to MiB: 25600 pages
 * of 4096 bytes give 100, and an unreadable file gives 0.
 */
#include "bench/support/resident_memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <unistd.h>

namespace mebrix::bench {

double residentMegabytes()
{
    // Resident pages are the second field.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1
        ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
        : 0;
}

} // namespace mebrix::bench
