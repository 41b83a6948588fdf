#pragma once

#include <QtGlobal>

class QAbstractSocket;

namespace mebrix::recording {

// Bytes the operating system still holds for the socket's peer: not yet sent, or sent and not yet
// acknowledged by the peer's TCP. 0 where the system cannot tell (then only the application's own
// buffers count as pending).
qint64 kernelSendQueue(const QAbstractSocket& socket);

} // namespace mebrix::recording
