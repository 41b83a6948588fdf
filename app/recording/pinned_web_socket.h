#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSslSocket>
#include <chrono>
#include <memory>

struct wslay_event_context;

namespace mebrix::recording {

// The client side of RFC 6455 (wslay framing: masked frames, no extensions) over a TLS socket that
// the pinned HTTP client handed over after its 101. Everything runs on the owner's event loop.
//
// The end of the connection is reported exactly once: closed(code) when the appliance sent a close
// frame or the connection ended without one (code 1006), or failed(text) on a socket error.
class PinnedWebSocket : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PinnedWebSocket)

public:
    // Messages from the appliance larger than this end the connection (1009).
    static constexpr qsizetype kMaxMessage = 1 << 20;
    static constexpr int kAbnormalClosure = 1006;

    // `leftover`: bytes that arrived right after the 101 head.
    PinnedWebSocket(std::unique_ptr<QSslSocket> socket, QByteArray leftover, QObject* parent = nullptr);
    ~PinnedWebSocket() override;

    bool isOpen() const { return !m_ended && !m_closeSent; }
    // Frames queued; errors surface as failed().
    void sendText(const QByteArray& utf8);
    void sendBinary(const QByteArray& bytes);
    // Sends a close frame and waits (at most `wait`) for the appliance's close or the end of the
    // connection; then the connection is gone. Never throws.
    QCoro::Task<> close(int code = 1000, std::chrono::milliseconds wait = std::chrono::seconds(3));
    // Ends the connection at once, without a close frame and without a signal.
    void abort();

    // Payload bytes handed to the socket for binary frames (after masking, without headers).
    qint64 binaryBytesSent() const { return m_binaryBytes; }
    // Bytes written to the socket but not yet sent.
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

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_leftover;
    wslay_event_context* m_ctx = nullptr;
    bool m_ended = false;
    bool m_closeSent = false;
    bool m_pumping = false;
    int m_closeCode = 0;
    qint64 m_binaryBytes = 0;
};

} // namespace mebrix::recording
