/*
 * Asks Linux through the SIOCOUTQ ioctl how much a socket's send queue holds, answering 0 without
 * a descriptor, on a failed call or on other systems.
 */
#include "recording/socket_send_queue.h"

#include <QAbstractSocket>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace mebrix::recording {

qint64 kernelSendQueue(const QAbstractSocket& socket)
{
#ifdef Q_OS_LINUX
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return 0;
    int queued = 0;
    if (::ioctl(int(fd), SIOCOUTQ, &queued) != 0)
        return 0;
    return std::max(0, queued);
#else
    Q_UNUSED(socket);
    return 0;
#endif
}

} // namespace mebrix::recording
