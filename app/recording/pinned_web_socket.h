#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QSslSocket>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

struct wslay_event_context;

namespace mebrix::recording {

// The client side of RFC 6455 (wslay framing: masked frames, no extensions) over a TLS socket that
// the pinned HTTP client handed over after its 101. Everything runs on the owner's event loop.
//
// The end of the connection is reported exactly once: closed(code) when the appliance sent a close
// frame or the connection ended without one (code 1006), or failed(text) on a socket error or a
// peer that stopped answering pings.
//
// Outgoing frames wait in wslay's queue while the TLS socket already holds kSocketBuffer unsent
// bytes, so the backlog is visible (pendingBytes) and a ping overtakes the queued audio instead of
// waiting behind all of it.
class PinnedWebSocket : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PinnedWebSocket)

public:
    // Messages from the appliance larger than this end the connection (1009).
    static constexpr qsizetype kMaxMessage = 1 << 20;
    static constexpr int kAbnormalClosure = 1006;
    // Unsent bytes the TLS socket may hold before frames wait in the queue.
    static constexpr qint64 kSocketBuffer = 64 * 1024;

    // `leftover`: bytes that arrived right after the 101 head.
    PinnedWebSocket(std::unique_ptr<QSslSocket> socket, QByteArray leftover, QObject* parent = nullptr);
    ~PinnedWebSocket() override;

    bool isOpen() const { return !m_ended && !m_closeSent; }
    // Frames queued; errors surface as failed().
    void sendText(const QByteArray& utf8);
    void sendBinary(const QByteArray& bytes);
    // Sends a close frame and waits (at most `wait`) for the appliance's close or the end of the
    // connection; then the connection is gone. True when the appliance answered with its own close
    // frame: it read everything before ours. Never throws.
    QCoro::Task<bool> close(int code = 1000, std::chrono::milliseconds wait = std::chrono::seconds(3));
    // Waits until the peer's TCP has taken every queued byte (true), or the connection ended or the
    // deadline passed (false). `progress` runs on every check with the bytes still pending.
    QCoro::Task<bool> drain(QDeadlineTimer deadline, std::function<void(qint64 pending)> progress = {});
    // Sends a ping every `interval`; a pong that does not come within `deadline` of its ping ends
    // the connection as failed.
    void watchLiveness(std::chrono::milliseconds interval, std::chrono::milliseconds deadline);
    // Ends the connection at once, without a close frame and without a signal.
    void abort();

    // Payload bytes handed to the socket for binary frames (after masking, without headers).
    qint64 binaryBytesSent() const { return m_binaryBytes; }
    // Bytes queued or written that the peer's TCP has not yet taken: wslay's queue, the TLS
    // socket's buffers and the kernel's send queue (TLS overhead included).
    qint64 pendingBytes() const;

Q_SIGNALS:
    void textMessage(const QString& text);
    void binaryMessage(const QByteArray& bytes);
    void closed(int code);
    void failed(const QString& reason);
    // closed or failed happened.
    void ended();

private:
    friend struct WslayCallbacks;
    void pump();
    void queue(int opcode, const QByteArray& payload);
    void finishClosed(int code);
    void finishFailed(const QString& reason);
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void onLivenessTick();

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_leftover;
    wslay_event_context* m_ctx = nullptr;
    bool m_ended = false;
    bool m_closeSent = false;
    bool m_pumping = false;
    int m_closeCode = 0;
    qint64 m_binaryBytes = 0;
    QTimer* m_liveness = nullptr;
    std::chrono::milliseconds m_pongDeadline { 0 };
    QDeadlineTimer m_pongDue;
    bool m_pingOutstanding = false;
    quint32 m_pingCount = 0;
};

} // namespace mebrix::recording
