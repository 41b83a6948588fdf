#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace mebrix::transport {

// Why a pinned exchange failed before its answer was complete. The request layer maps it into the
// AuthException family once; streaming clients (download, upload, live transcript, WebSocket) map
// it into their own families.
class TransportError : public std::exception {
public:
    enum class Kind {
        PinRejected, // the certificate did not match the pin: the handshake was aborted
        Handshake, // the TLS handshake failed for another reason (alert, not TLS, closed)
        Tls, // any other TLS failure
        Timeout, // a step's time limit ran out
        Socket, // refused, reset, unresolvable, closed early
        Protocol, // the answer is not HTTP/1.1 we can read (or exceeds a size limit)
        Closed, // the client was closed or destroyed by its owner
    };
    enum class Phase { Connect, Handshake, Send, Head, Body };

    TransportError(Kind kind, Phase phase, QString detail);

    Kind kind() const { return m_kind; }
    Phase phase() const { return m_phase; }
    // The operating system's or TLS layer's message when there is one, else our own.
    const QString& detail() const { return m_detail; }
    // Every failure of TLS, the pin mismatch included.
    bool isTls() const
    {
        return m_kind == Kind::PinRejected || m_kind == Kind::Handshake || m_kind == Kind::Tls;
    }
    const char* what() const noexcept override { return m_what.constData(); }

    static QString kindName(Kind kind);

private:
    Kind m_kind;
    Phase m_phase;
    QString m_detail;
    QByteArray m_what;
};

} // namespace mebrix::transport
