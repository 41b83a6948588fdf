/*
 * Turns a pinned TLS connection into an upgraded WebSocket in one coroutine. It connects, writes a
 * GET request with a fresh random key, waits for the 101 and compares the returned accept value
 * with the one computed from that key. On success the HTTP client gives up its socket, along with
 * bytes read past the response head, to a new PinnedWebSocket. On failure the client is closed
 * first, then TLS, timeout and socket errors become recording exceptions.
 */
#include "recording/open_pinned_web_socket.h"

#include "recording/recording_exception.h"
#include "transport/auth_error_body.h"
#include "transport/pinned_http_client.h"
#include "transport/transport_error.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;
using namespace mebrix::transport;

namespace mebrix::recording {

namespace {

// Given separately to the client, to the wait for the response head and to the read of a refusal's
// body, so the whole open can take longer than 10 s. The timeout text below spells out 10s and
// must follow a change here.
constexpr std::chrono::seconds kStep { 10 };

QByteArray newKey()
{
    QByteArray raw(16, Qt::Uninitialized);
    // Fills the 16 bytes as four 32-bit words, so the size has to stay a multiple of 4. Base64
    // turns them into 24 characters.
    QRandomGenerator::system()->generate(
        reinterpret_cast<quint32*>(raw.data()), reinterpret_cast<quint32*>(raw.data() + raw.size()));
    return raw.toBase64();
}

QString targetOf(const QUrl& uri)
{
    // An empty path with the query a=1 gives /?a=1, as a request line needs a path.
    QString target = uri.path(QUrl::FullyEncoded);
    if (target.isEmpty())
        target = u"/"_s;
    if (uri.hasQuery())
        target += u'?' + uri.query(QUrl::FullyEncoded);
    return target;
}

} // namespace

QByteArray webSocketAccept(const QByteArray& key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
        .toBase64();
}

QCoro::Task<std::unique_ptr<PinnedWebSocket>> openPinnedWebSocket(PinnedConnection connection, QUrl uri)
{
    auto client = createPinnedHttpClient(connection.host, connection.fingerprint, connection.port,
        connection.sni, std::chrono::milliseconds(kStep));
    try {
        auto connecting = client->connect();
        co_await std::move(connecting);
        const QByteArray key = newKey();
        auto head = client->newRequest("GET", targetOf(uri));
        head.setHeader("connection", QByteArrayView("Upgrade"));
        head.setHeader("upgrade", QByteArrayView("websocket"));
        head.setHeader("Sec-WebSocket-Key", QByteArrayView(key));
        head.setHeader("Sec-WebSocket-Version", QByteArrayView("13"));
        head.setHeader("cache-control", QByteArrayView("no-cache"));
        client->send(head);
        auto answering = client->response(QDeadlineTimer(kStep));
        const HttpResponseHead answer = co_await std::move(answering);
        if (answer.status != 101) {
            auto reading = client->readAll(QDeadlineTimer(kStep));
            const QByteArray body = co_await std::move(reading);
            QString reason = u"HTTP "_s + QString::number(answer.status) + u" beim Upgrade"_s;
            const QString text = QString::fromUtf8(body);
            if (!text.isEmpty())
                reason += u": "_s + authErrorDetail(text);
            throw RecordingRejectedException(reason);
        }
        // A missing header becomes an empty value, which cannot equal a base64 digest.
        if (answer.header("Sec-WebSocket-Accept").value_or(QByteArray()).trimmed() != webSocketAccept(key))
            throw RecordingRejectedException(
                u"Der Server hat den WebSocket-Handshake nicht korrekt bestaetigt "
                u"(Sec-WebSocket-Accept passt nicht)."_s);
        auto upgraded = client->takeUpgraded();
        co_return std::make_unique<PinnedWebSocket>(std::move(upgraded.socket), std::move(upgraded.leftover));
    } catch (const TransportError& e) {
        client->close();
        if (e.isTls())
            throw RecordingPinMismatchException();
        if (e.kind() == TransportError::Kind::Timeout)
            throw RecordingNetworkException(u"Zeitueberschreitung nach 10s"_s);
        if (e.kind() == TransportError::Kind::Socket)
            throw RecordingNetworkException(e.detail());
        throw;
    } catch (...) {
        // The rejections thrown inside the try end up here, so the connection is closed before
        // they reach the caller.
        client->close();
        throw;
    }
}

} // namespace mebrix::recording
