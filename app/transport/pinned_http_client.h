#pragma once

#include "transport/http_request_head.h"
#include "transport/http_response_head.h"
#include "transport/http_response_parser.h"
#include "transport/pinned_socket.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

namespace mebrix::transport {

// One HTTP/1.1 exchange over one pinned connection (no reuse, no proxy). Steps, each with its own
// time limit, all failing with TransportError:
//
//   auto client = createPinnedHttpClient(host, pin, port, sni, 10s);
//   co_await client->connect();                            // TCP + TLS + pin, within the connect limit
//   auto head = client->newRequest("GET", u"/api/v1/x"_s);  // Host = server name, Connection: close
//   client->send(head);                                    // or send(head, body)
//   // streamed upload: head with Content-Length, then co_await client->writeBody(chunk, deadline)...
//   HttpResponseHead answer = co_await client->response(deadline);
//   while (auto chunk = co_await client->readChunk(deadline)) { ... }   // download, SSE
//   // or: QByteArray body = co_await client->readAll(deadline);
//   // after a 101: auto upgraded = client->takeUpgraded();             // WebSocket
//   client->close();                                       // forceful; the destructor does it too
//
// Destroying or closing the client while a step waits makes that step throw Kind::Closed; the
// waiting coroutine never resumes into a destroyed client.
class PinnedHttpClient : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PinnedHttpClient)

public:
    // Buffered bodies (readAll) larger than this fail instead of exhausting memory.
    static constexpr qint64 kDefaultMaxBody = 64ll * 1024 * 1024;

    struct Options {
        QString host;
        quint16 port = 0;
        std::optional<QString> sniHost;
        QString pinnedFingerprint;
        std::chrono::milliseconds connectTimeout { 10000 };
    };

    explicit PinnedHttpClient(Options options, QObject* parent = nullptr);
    ~PinnedHttpClient() override;

    // The name in TLS, the URL and the Host header: sniHost when given, else host.
    QString serverName() const { return m_socket.serverName(); }
    quint16 port() const { return m_options.port; }
    const Options& options() const { return m_options; }

    QCoro::Task<> connect();
    bool isConnected() const { return m_socket.state() == PinnedSocket::State::Encrypted; }

    HttpRequestHead newRequest(QByteArray method, const QString& target) const;
    // Writes the head and, when given, the whole body (Content-Length set from it when the head has
    // none and a body or a body-carrying method is given). Only after connect().
    void send(const HttpRequestHead& head, const QByteArray& body = {});
    // A piece of a streamed body (the head announced its length); waits while much is unsent.
    QCoro::Task<> writeBody(QByteArray chunk, QDeadlineTimer deadline);

    QCoro::Task<HttpResponseHead> response(QDeadlineTimer deadline);
    // The next de-chunked body bytes (all that arrived), or none at the end of the body.
    QCoro::Task<std::optional<QByteArray>> readChunk(QDeadlineTimer deadline);
    QCoro::Task<QByteArray> readAll(QDeadlineTimer deadline, qint64 maxBytes = kDefaultMaxBody);

    struct Upgraded {
        std::unique_ptr<QSslSocket> socket; // encrypted, pin verified
        QByteArray leftover; // bytes that arrived right after the 101 head
    };
    // After a 101 answer: the socket for the upgraded protocol. The client is closed afterwards.
    Upgraded takeUpgraded();

    // Forceful close (abort); waiting steps throw Kind::Closed.
    void close();

    // The status of the answer once its head was read, even when the exchange failed right after
    // (a body that broke off in the same bytes as the head).
    std::optional<int> receivedStatus() const
    {
        return m_parser.headComplete() ? std::optional(m_parser.head().status) : std::nullopt;
    }

    // Bytes read from the connection so far (after TLS), and the failure if any.
    qint64 bytesReceived() const { return m_bytesReceived; }
    const std::optional<TransportError>& failure() const { return m_socket.failure(); }

Q_SIGNALS:
    void changed();

private:
    // Waits until `ready` holds or the connection failed; throws on failure, close or deadline.
    QCoro::Task<> waitFor(std::function<bool()> ready, QDeadlineTimer deadline, TransportError::Phase phase);
    // Moves received bytes into the parser; true when something changed.
    bool pump();
    void onSocketChanged();
    void failWith(TransportError::Kind kind, const QString& detail);
    void requireConnected() const;

    Options m_options;
    PinnedSocket m_socket;
    HttpResponseParser m_parser;
    TransportError::Phase m_phase = TransportError::Phase::Connect;
    qint64 m_bytesReceived = 0;
    QByteArray m_readBuffer;
    bool m_peerClosedHandled = false;
    bool m_pumping = false;
    bool m_readPaused = false; // bytes wait in the socket until the reader catches up
    bool m_resumeQueued = false;
    bool m_pumpQueued = false;
};

std::unique_ptr<PinnedHttpClient> createPinnedHttpClient(QString host, QString pinnedFingerprint, int port,
    std::optional<QString> sniHost, std::chrono::milliseconds timeout);

} // namespace mebrix::transport
