/*
 * Runs wslay's event API on top of a Qt TLS socket. Socket signals, sends and the ping timer lead
 * to pump(), which lets wslay read what has arrived, then write what is queued, and afterwards
 * decides whether the connection has ended. wslay reaches the socket through the static callbacks,
 * with the object as user pointer. m_ended is the shared end marker: the finish methods set it
 * before they emit, and the sending and pumping paths do nothing once it is set.
 */
#include "recording/pinned_web_socket.h"

#include "recording/socket_send_queue.h"
#include "transport/condition_wait.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <wslay/wslay.h>

using namespace Qt::StringLiterals;

namespace mebrix::recording {

struct WslayCallbacks {
    static ssize_t recv(wslay_event_context_ptr ctx, uint8_t* buf, size_t len, int, void* user)
    {
        auto* self = static_cast<PinnedWebSocket*>(user);
        // Leftover bytes came off the wire before whatever the socket holds now, so they are used
        // up first; another order would break the frame boundaries.
        if (!self->m_leftover.isEmpty()) {
            const auto n = std::min<qsizetype>(qsizetype(len), self->m_leftover.size());
            std::memcpy(buf, self->m_leftover.constData(), size_t(n));
            self->m_leftover.remove(0, n);
            return n;
        }
        QSslSocket* socket = self->m_socket.get();
        const qint64 n = socket ? socket->read(reinterpret_cast<char*>(buf), qint64(len)) : -1;
        if (n > 0)
            return ssize_t(n);
        // No data yet is the normal end of a read round, and wslay_event_recv then returns
        // success; a negative read or a missing socket makes it fail.
        wslay_event_set_error(ctx, n == 0 ? WSLAY_ERR_WOULDBLOCK : WSLAY_ERR_CALLBACK_FAILURE);
        return -1;
    }

    static ssize_t send(wslay_event_context_ptr ctx, const uint8_t* data, size_t len, int, void* user)
    {
        auto* self = static_cast<PinnedWebSocket*>(user);
        QSslSocket* socket = self->m_socket.get();
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            wslay_event_set_error(ctx, WSLAY_ERR_CALLBACK_FAILURE);
            return -1;
        }
        // Counts plain and encrypted bytes still waiting in the socket. With 60000 held, the limit
        // of 65536 leaves room for 5536, so a frame of 8192 bytes is written in part and wslay
        // offers the rest again later.
        const qint64 held = socket->bytesToWrite() + socket->encryptedBytesToWrite();
        if (held >= PinnedWebSocket::kSocketBuffer) {
            // The rest waits in the queue; encryptedBytesWritten pumps again.
            wslay_event_set_error(ctx, WSLAY_ERR_WOULDBLOCK);
            return -1;
        }
        len = std::min<size_t>(len, size_t(PinnedWebSocket::kSocketBuffer - held));
        const qint64 n = socket->write(reinterpret_cast<const char*>(data), qint64(len));
        if (n < 0) {
            wslay_event_set_error(ctx, WSLAY_ERR_CALLBACK_FAILURE);
            return -1;
        }
        return ssize_t(n);
    }

    static int genmask(wslay_event_context_ptr, uint8_t* buf, size_t len, void*)
    {
        // Masks must be unpredictable to intermediaries (RFC 6455, 10.3).
        for (size_t i = 0; i < len; ++i)
            buf[i] = uint8_t(QRandomGenerator::system()->bounded(256));
        return 0;
    }

    // wslay calls this in the middle of wslay_event_recv, so a close frame is just recorded here
    // and pump() acts on it after the read loop. An empty close frame has status 0, stored as 1005
    // because 0 in m_closeCode means that no close frame was seen.
    static void message(wslay_event_context_ptr, const wslay_event_on_msg_recv_arg* arg, void* user)
    {
        auto* self = static_cast<PinnedWebSocket*>(user);
        const auto* bytes = reinterpret_cast<const char*>(arg->msg);
        if (arg->opcode == WSLAY_TEXT_FRAME)
            Q_EMIT self->textMessage(QString::fromUtf8(bytes, qsizetype(arg->msg_length)));
        else if (arg->opcode == WSLAY_BINARY_FRAME)
            Q_EMIT self->binaryMessage(QByteArray(bytes, qsizetype(arg->msg_length)));
        else if (arg->opcode == WSLAY_CONNECTION_CLOSE)
            self->m_closeCode = arg->status_code == 0 ? 1005 : arg->status_code;
        else if (arg->opcode == WSLAY_PONG)
            self->m_pingOutstanding = false;
    }
};

PinnedWebSocket::PinnedWebSocket(std::unique_ptr<QSslSocket> socket, QByteArray leftover, QObject* parent)
    : QObject(parent)
    , m_socket(std::move(socket))
    , m_leftover(std::move(leftover))
{
    static const wslay_event_callbacks callbacks {
        &WslayCallbacks::recv,
        &WslayCallbacks::send,
        &WslayCallbacks::genmask,
        nullptr,
        nullptr,
        nullptr,
        &WslayCallbacks::message,
    };
    wslay_event_context_client_init(&m_ctx, &callbacks, this);
    wslay_event_config_set_max_recv_msg_length(m_ctx, uint64_t(kMaxMessage));
    // The unique_ptr is the sole owner, so a Qt parent must not delete the socket too, and the
    // former owner's slots must not react to its signals any more.
    m_socket->setParent(nullptr);
    QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
    connect(m_socket.get(), &QSslSocket::readyRead, this, &PinnedWebSocket::pump);
    // Room in the socket's buffer: queued frames go on.
    connect(m_socket.get(), &QSslSocket::encryptedBytesWritten, this, &PinnedWebSocket::pump);
    connect(m_socket.get(), &QSslSocket::errorOccurred, this, &PinnedWebSocket::onSocketError);
    connect(m_socket.get(), &QSslSocket::disconnected, this, &PinnedWebSocket::onDisconnected);
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        // The socket ended before the signals were connected, so no disconnected signal will come.
        // Queued, so the owner can connect its handlers first.
        QMetaObject::invokeMethod(this, &PinnedWebSocket::onDisconnected, Qt::QueuedConnection);
    } else if (!m_leftover.isEmpty() || m_socket->bytesAvailable() > 0) {
        // A frame may have come with the 101: read it once the owner listens.
        QMetaObject::invokeMethod(this, &PinnedWebSocket::pump, Qt::QueuedConnection);
    }
}

PinnedWebSocket::~PinnedWebSocket()
{
    abort();
    wslay_event_context_free(m_ctx);
}

qint64 PinnedWebSocket::pendingBytes() const
{
    const auto queued = m_ctx ? qint64(wslay_event_get_queued_msg_length(m_ctx)) : 0;
    if (!m_socket)
        return queued;
    return queued + m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() + kernelSendQueue(*m_socket);
}

void PinnedWebSocket::watchLiveness(std::chrono::milliseconds interval, std::chrono::milliseconds deadline)
{
    if (!m_liveness) {
        m_liveness = new QTimer(this);
        connect(m_liveness, &QTimer::timeout, this, &PinnedWebSocket::onLivenessTick);
    }
    m_pongDeadline = deadline;
    m_liveness->start(interval);
}

void PinnedWebSocket::onLivenessTick()
{
    if (m_ended) {
        m_liveness->stop();
        return;
    }
    // The deadline is looked at on ticks. With a 5 s interval and an 8 s deadline, a ping sent at
    // 5 s is due at 13 s, passes the tick at 10 s and fails at 15 s. No second ping goes out while
    // one is open.
    if (m_pingOutstanding) {
        if (m_pongDue.hasExpired())
            finishFailed(u"Die Appliance antwortet nicht mehr auf dem Aufnahme-Strom"_s);
        return;
    }
    if (m_closeSent)
        return;
    // A counter as payload; wslay sends control frames ahead of queued messages.
    const QByteArray payload = QByteArray::number(++m_pingCount);
    wslay_event_msg message { WSLAY_PING, reinterpret_cast<const uint8_t*>(payload.constData()),
        size_t(payload.size()) };
    if (wslay_event_queue_msg(m_ctx, &message) != 0)
        return;
    m_pingOutstanding = true;
    m_pongDue = QDeadlineTimer(m_pongDeadline);
    pump();
}

QCoro::Task<bool> PinnedWebSocket::drain(QDeadlineTimer deadline, std::function<void(qint64)> progress)
{
    QPointer<PinnedWebSocket> self(this);
    while (true) {
        const qint64 pending = pendingBytes();
        // Runs before the exits below, so the last value, 0 included, is reported too.
        if (progress)
            progress(pending);
        if (pending == 0)
            co_return true;
        if (m_ended || deadline.hasExpired())
            co_return false;
        // The kernel's queue shrinks without a signal: look again shortly.
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!self)
            co_return false;
    }
}

void PinnedWebSocket::sendText(const QByteArray& utf8)
{
    queue(WSLAY_TEXT_FRAME, utf8);
}

void PinnedWebSocket::sendBinary(const QByteArray& bytes)
{
    queue(WSLAY_BINARY_FRAME, bytes);
    if (!m_ended)
        m_binaryBytes += bytes.size();
}

// Frames are silently dropped after the end or once our close is queued, since no data may follow
// a close frame. wslay copies the payload, so the caller's buffer need not outlive the call.
void PinnedWebSocket::queue(int opcode, const QByteArray& payload)
{
    if (m_ended || m_closeSent)
        return;
    wslay_event_msg message { uint8_t(opcode), reinterpret_cast<const uint8_t*>(payload.constData()),
        size_t(payload.size()) };
    if (wslay_event_queue_msg(m_ctx, &message) != 0)
        return;
    pump();
}

void PinnedWebSocket::pump()
{
    // A handler that sends a reply during the read loop comes back in here; its frame is already
    // queued and the outer call writes it after the loop.
    if (m_ended || m_pumping)
        return;
    m_pumping = true;
    QPointer<PinnedWebSocket> self(this);
    int result = 0;
    // Reading may emit messages; the owner may drop us from a handler.
    while (self && !m_ended && wslay_event_want_read(m_ctx)
        && (!m_leftover.isEmpty() || m_socket->bytesAvailable() > 0)) {
        result = wslay_event_recv(m_ctx);
        if (result != 0)
            break;
    }
    if (!self)
        return;
    m_pumping = false;
    if (m_ended)
        return;
    // wslay answers a protocol error of the appliance by queueing a close (1002) and no longer
    // reading; it reports success, so the stop of reading is what tells.
    const bool protocolError = result == 0 && m_closeCode == 0 && !wslay_event_get_read_enabled(m_ctx);
    if (result == 0 && wslay_event_want_write(m_ctx))
        result = wslay_event_send(m_ctx);
    if (protocolError && result == 0)
        result = WSLAY_ERR_PROTO;
    // Checked before result: if writing our answer failed because the peer is gone, the end still
    // counts as closed with the peer's code, not as failed.
    if (m_closeCode != 0) {
        // The appliance closed; our answer (when it could still be written) is on its way.
        const int code = m_closeCode;
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->disconnectFromHost();
        finishClosed(code);
        return;
    }
    if (result == WSLAY_ERR_PROTO)
        finishFailed(u"Protokollfehler im WebSocket-Strom"_s);
    else if (result != 0)
        finishFailed(m_socket->errorString());
}

QCoro::Task<bool> PinnedWebSocket::close(int code, std::chrono::milliseconds wait)
{
    if (m_ended) {
        abort();
        co_return false;
    }
    // A second call does not queue another close frame, it just joins the wait.
    if (!m_closeSent) {
        m_closeSent = true;
        wslay_event_queue_close(m_ctx, uint16_t(code), nullptr, 0);
        pump();
    }
    QPointer<PinnedWebSocket> self(this);
    // The abnormal code 1006 goes straight to finishClosed and is not stored, so a nonzero
    // m_closeCode afterwards proves that a close frame arrived.
    co_await transport::ConditionWait(
        this, &PinnedWebSocket::ended, [this] { return m_ended; }, QDeadlineTimer(wait));
    if (!self)
        co_return false;
    // Our close went out first, so a close frame from the appliance answers it.
    const bool answered = m_ended && m_closeCode != 0;
    abort();
    co_return answered;
}

void PinnedWebSocket::abort()
{
    if (m_liveness)
        m_liveness->stop();
    if (m_socket) {
        // Disconnected first, because abort on the socket can emit disconnected at once, which
        // would otherwise be reported as an end.
        QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
        m_socket->abort();
    }
    m_ended = true;
}

void PinnedWebSocket::finishClosed(int code)
{
    if (m_ended)
        return;
    m_ended = true;
    Q_EMIT closed(code);
    Q_EMIT ended();
}

// m_ended is set before the socket is aborted, so the disconnected signal this can raise finds the
// end already recorded and closed() does not follow failed(). ended() comes last, for waiters such
// as close().
void PinnedWebSocket::finishFailed(const QString& reason)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_socket)
        m_socket->abort();
    Q_EMIT failed(reason);
    Q_EMIT ended();
}

void PinnedWebSocket::onSocketError(QAbstractSocket::SocketError error)
{
    // A peer that simply goes away is a close without a close frame, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    finishFailed(m_socket->errorString());
}

void PinnedWebSocket::onDisconnected()
{
    if (m_ended)
        return;
    // Frames that arrived just before the end still count (the close frame among them).
    pump();
    if (m_ended)
        return;
    // Reached when pump() did not finish the connection: no close frame came, or a pump further up
    // the stack was still reading, and then its recorded code is used.
    finishClosed(m_closeCode != 0 ? m_closeCode : kAbnormalClosure);
}

} // namespace mebrix::recording
