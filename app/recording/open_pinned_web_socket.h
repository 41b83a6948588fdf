#pragma once

#include "recording/pinned_web_socket.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <memory>

namespace mebrix::recording {

// Opens the recording WebSocket over the pinned connection: TLS with the pin checked before the
// upgrade request is written, the RFC 6455 opening handshake with its Sec-WebSocket-Accept check,
// then the socket handed over to the framing. Fails with RecordingPinMismatchException,
// RecordingNetworkException or RecordingRejectedException.
QCoro::Task<std::unique_ptr<PinnedWebSocket>> openPinnedWebSocket(
    transport::PinnedConnection connection, QUrl uri);

// base64(SHA-1(key + the RFC 6455 GUID))
QByteArray webSocketAccept(const QByteArray& key);

} // namespace mebrix::recording
