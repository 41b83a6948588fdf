#pragma once

#include "transport/transport_error.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <memory>
#include <optional>

namespace mebrix::transport {

// A TLS connection to the appliance that trusts nothing but the pin: TCP to the resolved host
// (address cache), the server name as SNI, no certificate authority, no proxy. The certificate is
// judged in sslErrors (ignored on a match, aborted otherwise) and again on encrypted(), before
// anyone may write a byte. Without a pin it is the probe's socket: platform trust, and whatever
// certificate comes is remembered and accepted.
class PinnedSocket : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PinnedSocket)

public:
    struct Target {
        QString host; // where TCP goes: an IP address or a name
        quint16 port = 0;
        QString serverName; // SNI; empty means the host
    };
    enum class State { Idle, Resolving, Connecting, Handshaking, Encrypted, PeerClosed, Failed };

    // `pin` none: probe mode (see above).
    PinnedSocket(Target target, std::optional<QString> pin, QObject* parent = nullptr);
    ~PinnedSocket() override;

    // Starts resolving, connecting and the handshake; everything must be done before `deadline`.
    void start(QDeadlineTimer deadline);
    // start() and wait until encrypted (pin verified) or failed; throws TransportError.
    QCoro::Task<> establish(QDeadlineTimer deadline);

    State state() const { return m_state; }
    const std::optional<TransportError>& failure() const { return m_failure; }
    const Target& target() const { return m_target; }
    QString serverName() const { return m_target.serverName.isEmpty() ? m_target.host : m_target.serverName; }
    // The address the TCP connection went to.
    const QString& address() const { return m_address; }
    // The leaf certificate the server presented (empty before the handshake got that far).
    QSslCertificate presentedCertificate() const;

    // Valid from Connecting on; write only once state() is Encrypted.
    QSslSocket* socket() const { return m_socket.get(); }
    // Marks the connection failed and aborts it at once (forceful close). The first failure wins.
    void fail(TransportError why);
    // The peer closed an encrypted connection; what it sent before is still readable.
    void markPeerClosed();
    // Hands the encrypted socket over (WebSocket after a 101); this object forgets it.
    std::unique_ptr<QSslSocket> release();
    // Which step of the exchange runs on the encrypted connection (for failures it reports).
    void setPhase(TransportError::Phase phase) { m_phaseHint = phase; }

Q_SIGNALS:
    // Any change of state(); also forwarded socket progress (readyRead, bytes written).
    void changed();

private:
    void connectResolved(const QString& address);
    void onSslErrors(const QList<QSslError>& errors);
    void onEncrypted();
    void onError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void onDeadline();
    void setState(State state);
    TransportError::Phase phase() const;
    bool presentedMatchesPin(const QSslCertificate& certificate) const;

    Target m_target;
    std::optional<QString> m_pin;
    State m_state = State::Idle;
    std::optional<TransportError> m_failure;
    QString m_address;
    std::unique_ptr<QSslSocket> m_socket;
    QSslCertificate m_remembered;
    QTimer m_deadlineTimer;
    TransportError::Phase m_phaseHint = TransportError::Phase::Send;
};

} // namespace mebrix::transport
