/*
 * Sends one HTTP request over a pinned TLS socket and streams back its answer. The calls run in
 * order: connect, send, writeBody for a streamed body, then response and readChunk or readAll, or
 * takeUpgraded after a 101. Socket news arrives in onSocketChanged, which queues pump; pump moves
 * bytes from the socket into the parser, and changed wakes the coroutines suspended in waitFor.
 * Failures are kept in m_socket, so a later wait throws as well. m_phase records the step for
 * error reports.
 */
#include "transport/pinned_http_client.h"

#include "transport/condition_wait.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace mebrix::transport {

using Kind = TransportError::Kind;
using Phase = TransportError::Phase;

namespace {

// Received body bytes kept before we stop reading from the socket (TCP then slows the sender).
constexpr qsizetype kReadHighWater = 2 * 1024 * 1024;
// Unsent bytes above which a streamed body write waits.
constexpr qint64 kWriteHighWater = 1024 * 1024;
// Bytes taken from the socket at a time.
constexpr qsizetype kReadPiece = 64 * 1024;

} // namespace

PinnedHttpClient::PinnedHttpClient(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_socket(PinnedSocket::Target { m_options.host, m_options.port, m_options.sniHost.value_or(QString()) },
          m_options.pinnedFingerprint)
{
    QObject::connect(&m_socket, &PinnedSocket::changed, this, &PinnedHttpClient::onSocketChanged);
}

PinnedHttpClient::~PinnedHttpClient()
{
    // Cut first, so failing the socket cannot call back into a client being destroyed.
    QObject::disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.fail(TransportError(Kind::Closed, m_phase, u"Client geschlossen"_s));
}

QCoro::Task<> PinnedHttpClient::connect()
{
    m_phase = Phase::Connect;
    co_await m_socket.establish(QDeadlineTimer(m_options.connectTimeout));
}

void PinnedHttpClient::requireConnected() const
{
    if (m_socket.state() != PinnedSocket::State::Encrypted
        && m_socket.state() != PinnedSocket::State::PeerClosed) {
        if (m_socket.failure())
            throw *m_socket.failure();
        // Nothing is written to a connection whose pin has not been verified.
        throw TransportError(Kind::Closed, m_phase, u"Keine gepinnte Verbindung"_s);
    }
}

HttpRequestHead PinnedHttpClient::newRequest(QByteArray method, const QString& target) const
{
    HttpRequestHead head(std::move(method), target);
    head.setHeader("Host", QByteArrayView(HttpRequestHead::hostHeader(serverName(), m_options.port)));
    // One client carries one request: the parser reads a single answer.
    head.setHeader("Connection", QByteArrayView("close"));
    return head;
}

void PinnedHttpClient::send(const HttpRequestHead& head, const QByteArray& body)
{
    requireConnected();
    HttpRequestHead complete = head;
    // An empty POST, PUT or PATCH announces "Content-Length: 0", an empty GET nothing. A POST
    // streamed with writeBody therefore needs its own Content-Length or Transfer-Encoding in head,
    // or it would be announced as empty.
    const bool carriesBody = head.method() == "POST" || head.method() == "PUT" || head.method() == "PATCH";
    if (head.header("content-length").isEmpty() && head.header("transfer-encoding").isEmpty()
        && (!body.isEmpty() || carriesBody))
        complete.setHeader("Content-Length", QByteArrayView(QByteArray::number(body.size())));
    m_phase = Phase::Send;
    m_socket.setPhase(Phase::Send);
    QSslSocket* socket = m_socket.socket();
    QByteArray bytes = complete.serialize();
    if (body.size() < 64 * 1024) {
        bytes.append(body); // small requests leave in one TLS record
        socket->write(bytes);
    } else {
        socket->write(bytes);
        socket->write(body);
    }
}

QCoro::Task<> PinnedHttpClient::writeBody(QByteArray chunk, QDeadlineTimer deadline)
{
    requireConnected();
    m_socket.socket()->write(chunk);
    // The chunk is already queued whole; the wait only holds back the next one. Plain bytes not
    // yet encrypted and encrypted bytes not yet sent both count toward the limit.
    co_await waitFor(
        [this] {
            QSslSocket* socket = m_socket.socket();
            return socket && socket->bytesToWrite() + socket->encryptedBytesToWrite() < kWriteHighWater;
        },
        deadline, Phase::Send);
}

QCoro::Task<HttpResponseHead> PinnedHttpClient::response(QDeadlineTimer deadline)
{
    m_socket.setPhase(Phase::Head);
    // A repeated call finds the head already read and must not move the phase back.
    if (m_phase != Phase::Body)
        m_phase = Phase::Head;
    co_await waitFor([this] { return m_parser.headComplete(); }, deadline, Phase::Head);
    m_phase = Phase::Body;
    m_socket.setPhase(Phase::Body);
    co_return m_parser.head();
}

QCoro::Task<std::optional<QByteArray>> PinnedHttpClient::readChunk(QDeadlineTimer deadline)
{
    if (!m_parser.headComplete())
        co_await response(deadline);
    // Completion alone does not end the stream: buffered pieces are handed out first, and none is
    // returned only when the buffer is empty.
    co_await waitFor(
        [this] { return m_parser.bufferedBody() > 0 || m_parser.messageComplete(); }, deadline, Phase::Body);
    // waitFor returned normally: the client is alive.
    if (m_parser.bufferedBody() > 0) {
        QByteArray chunk = m_parser.takeBodyPiece();
        // Reading paused at the high-water mark: resume it from the event loop (new bytes would
        // not announce themselves, they are already in the socket).
        if (m_readPaused && !m_resumeQueued && m_parser.bufferedBody() < kReadHighWater) {
            // One queued resume is enough for several chunks taken before the event loop runs.
            m_resumeQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_resumeQueued = false;
                    if (pump())
                        Q_EMIT changed();
                },
                Qt::QueuedConnection);
        }
        co_return chunk;
    }
    co_return std::nullopt;
}

QCoro::Task<QByteArray> PinnedHttpClient::readAll(QDeadlineTimer deadline, qint64 maxBytes)
{
    if (!m_parser.headComplete())
        co_await response(deadline);
    QByteArray body;
    // Reserved only up to maxBytes, so a huge announced length cannot cause a huge allocation.
    if (const auto announced = m_parser.head().contentLength(); announced && *announced <= maxBytes)
        body.reserve(qsizetype(*announced));
    bool tooLarge = false;
    // The condition does the reading: it empties the parser on each wake-up and pumps for more,
    // which keeps the buffer below the mark where pump pauses. body and tooLarge live in the
    // coroutine frame, so the references hold across suspensions.
    co_await waitFor(
        [this, &body, &tooLarge, maxBytes] {
            while (m_parser.bufferedBody() > 0) {
                body.append(m_parser.takeBody());
                // A body of exactly maxBytes passes; one byte more ends the wait, and the failure
                // is raised after it.
                if (body.size() > maxBytes) {
                    tooLarge = true;
                    return true;
                }
                pump();
            }
            return m_parser.messageComplete();
        },
        deadline, Phase::Body);
    if (tooLarge) {
        failWith(Kind::Protocol, u"Antwort groesser als "_s + QString::number(maxBytes) + u" Bytes"_s);
        throw *m_socket.failure();
    }
    co_return body;
}

PinnedHttpClient::Upgraded PinnedHttpClient::takeUpgraded()
{
    if (!m_parser.upgraded())
        throw TransportError(Kind::Protocol, Phase::Head, u"Keine Protokoll-Umschaltung"_s);
    Upgraded out;
    // These bytes were read together with the head, so they come before anything still in the
    // socket.
    out.leftover = m_parser.takeLeftover();
    out.socket = m_socket.release();
    return out;
}

void PinnedHttpClient::close()
{
    m_socket.fail(TransportError(Kind::Closed, m_phase, u"Client geschlossen"_s));
}

QCoro::Task<> PinnedHttpClient::waitFor(std::function<bool()> ready, QDeadlineTimer deadline, Phase phase)
{
    QPointer<PinnedHttpClient> self(this);
    const auto outcome = co_await ConditionWait(
        this, &PinnedHttpClient::changed,
        [this, &ready] { return m_socket.failure().has_value() || ready(); }, deadline);
    // The client can be destroyed during the wait, so this test comes before any use of a member.
    if (!self || outcome == ConditionWait::Outcome::Gone)
        throw TransportError(Kind::Closed, phase, u"Client geschlossen"_s);
    // A failure wins over a timeout or a fulfilled condition, so its own cause is thrown.
    if (m_socket.failure())
        throw *m_socket.failure();
    if (outcome == ConditionWait::Outcome::TimedOut) {
        // A timeout fails the whole connection, not just this wait.
        m_socket.fail(TransportError(Kind::Timeout, phase, u"Zeitueberschreitung"_s));
        throw *m_socket.failure();
    }
}

void PinnedHttpClient::onSocketChanged()
{
    // The TLS socket announces every few KiB it decrypts, several times in one pass of the event
    // loop. One pump after them all reads everything at once: fewer, larger pieces for the reader
    // and one wake-up instead of many.
    if (m_pumpQueued)
        return;
    m_pumpQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pumpQueued = false;
            pump();
            // Sent even when pump read nothing: waiters also depend on failures and on bytes
            // written.
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

// Returns true when waiters have something new to look at: bytes read, a failure or the end of the
// connection.
bool PinnedHttpClient::pump()
{
    // A call made from within the loop below returns at once, so reads do not nest.
    if (m_pumping)
        return false;
    const auto state = m_socket.state();
    if (state != PinnedSocket::State::Encrypted && state != PinnedSocket::State::PeerClosed)
        return false;
    QSslSocket* socket = m_socket.socket();
    if (!socket)
        return false;
    const qint64 before = m_bytesReceived;
    m_pumping = true;
    m_readPaused = false;
    const bool closed = state == PinnedSocket::State::PeerClosed;
    // After the peer closed, everything it sent is drained; otherwise reading pauses while the
    // consumer lags behind, so a large download does not pile up in memory.
    while (!m_parser.failed() && !m_parser.upgraded()) {
        const qint64 available = socket->bytesAvailable();
        if (available <= 0)
            break;
        // Leaves room for one full read: 2031616 buffered bytes allow another 65536, one byte more
        // pauses.
        if (!closed && m_parser.bufferedBody() + kReadPiece > kReadHighWater) {
            m_readPaused = true;
            break;
        }
        // One reused buffer: reading into fresh arrays costs a page fault per 4 KiB.
        if (m_readBuffer.size() != kReadPiece)
            m_readBuffer.resize(kReadPiece);
        const qint64 read = socket->read(m_readBuffer.data(), std::min<qint64>(available, kReadPiece));
        if (read <= 0)
            break;
        m_bytesReceived += read;
        m_parser.feed(m_readBuffer.constData(), qsizetype(read));
        if (m_parser.messageComplete() && !m_parser.upgraded())
            break;
    }
    m_pumping = false;
    if (m_parser.failed()) {
        failWith(Kind::Protocol, m_parser.error());
        return true;
    }
    // finish may run only once and only after the socket is empty, or bytes still waiting would be
    // cut off. It completes a body that runs until close; any other unfinished answer becomes a
    // Socket failure.
    if (closed && !m_peerClosedHandled && socket->bytesAvailable() == 0) {
        m_peerClosedHandled = true;
        m_parser.finish();
        if (m_parser.failed())
            failWith(Kind::Protocol, m_parser.error());
        else if (!m_parser.messageComplete())
            failWith(
                Kind::Socket, u"Die Gegenstelle hat die Verbindung vor dem Ende der Antwort geschlossen"_s);
        return true;
    }
    return m_bytesReceived != before;
}

void PinnedHttpClient::failWith(Kind kind, const QString& detail)
{
    m_socket.fail(TransportError(kind, m_phase, detail));
}

std::unique_ptr<PinnedHttpClient> createPinnedHttpClient(QString host, QString pinnedFingerprint, int port,
    std::optional<QString> sniHost, std::chrono::milliseconds timeout)
{
    // Options is filled by position, so these values must keep the order of its members.
    return std::make_unique<PinnedHttpClient>(PinnedHttpClient::Options {
        std::move(host), quint16(port), std::move(sniHost), std::move(pinnedFingerprint), timeout });
}

} // namespace mebrix::transport
