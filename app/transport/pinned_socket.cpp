/*
 * Takes one TLS connection from address lookup through TCP and handshake to encrypted use, and
 * then to peer-closed or failed. Socket signals and the deadline timer call handlers that first
 * check m_state, so a late or repeated event does nothing. State changes pass through setState(),
 * whose changed() signal also wakes the coroutine in establish(). Whoever sets Failed stores
 * m_failure beforehand, so a listener woken by the signal can read the reason. The object makes
 * one connection in its life, because start() only works from Idle.
 */
#include "transport/pinned_socket.h"

#include "transport/address_cache.h"
#include "transport/condition_wait.h"
#include "transport/fingerprint.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QSslConfiguration>

using namespace Qt::StringLiterals;

namespace mebrix::transport {

using Kind = TransportError::Kind;
using Phase = TransportError::Phase;

PinnedSocket::PinnedSocket(Target target, std::optional<QString> pin, QObject* parent)
    : QObject(parent)
    , m_target(std::move(target))
    , m_pin(std::move(pin))
{
    m_deadlineTimer.setSingleShot(true);
    m_deadlineTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &PinnedSocket::onDeadline);
}

PinnedSocket::~PinnedSocket()
{
    if (m_socket) {
        // abort() can emit signals at once; disconnecting first keeps them out of a half-destroyed
        // object.
        QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
        m_socket->abort();
        m_socket.release()->deleteLater(); // we may be inside one of its signals
    }
}

void PinnedSocket::start(QDeadlineTimer deadline)
{
    if (m_state != State::Idle)
        return;
    setState(State::Resolving);
    // An unlimited deadline reports -1 remaining, which the clamp would turn into an immediate
    // timeout, so no timer runs for it. An expired one gives 0 and fails from the event loop, not
    // inside start().
    if (!deadline.isForever())
        m_deadlineTimer.start(std::max<qint64>(0, deadline.remainingTime()));
    AddressCache::instance().resolve(
        m_target.host, this, [this](QString address) { connectResolved(address); });
}

QCoro::Task<> PinnedSocket::establish(QDeadlineTimer deadline)
{
    start(deadline);
    // The object may be destroyed while the coroutine is suspended, so this pointer has to be
    // tested before any member is read again.
    QPointer<PinnedSocket> self(this);
    // This wait needs no limit of its own: the timer armed in start() ends it through fail(),
    // which changes the state.
    const auto outcome = co_await ConditionWait(
        this, &PinnedSocket::changed,
        [this] {
            return m_state != State::Resolving && m_state != State::Connecting
                && m_state != State::Handshaking;
        },
        QDeadlineTimer::Forever);
    if (!self || outcome == ConditionWait::Outcome::Gone)
        throw TransportError(Kind::Closed, Phase::Connect, u"Verbindung vom Aufrufer geschlossen"_s);
    if (m_failure)
        throw *m_failure;
    // Failed always carries a failure, so this catches PeerClosed: the handshake finished, but the
    // peer hung up before the coroutine resumed.
    if (m_state != State::Encrypted)
        throw TransportError(Kind::Socket, Phase::Handshake, u"Verbindung beendet"_s);
}

void PinnedSocket::connectResolved(const QString& address)
{
    // An address that arrives after the deadline finds the state already Failed and is dropped, so
    // no socket is created for it.
    if (m_state != State::Resolving)
        return;
    m_address = address;
    m_socket = std::make_unique<QSslSocket>();
    QSslSocket* socket = m_socket.get();
    socket->setProxy(QNetworkProxy::NoProxy);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (m_pin) {
        // An explicitly empty CA list also stops Qt from loading the system store on demand: a
        // certificate from a trusted CA must still raise sslErrors, where only the pin decides.
        configuration.setCaCertificates({});
    }
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(configuration);
    // Bounds memory while a consumer lags, and keeps Qt's own buffers small: blocks of 1 MiB are
    // mapped fresh by malloc on every pass and cost a page fault per 4 KiB, several times what
    // decrypting them costs. 64 KiB blocks come from the reused heap.
    socket->setReadBufferSize(64 * 1024);

    connect(socket, &QSslSocket::sslErrors, this, &PinnedSocket::onSslErrors);
    connect(socket, &QSslSocket::encrypted, this, &PinnedSocket::onEncrypted);
    connect(socket, &QSslSocket::errorOccurred, this, &PinnedSocket::onError);
    connect(socket, &QSslSocket::disconnected, this, &PinnedSocket::onDisconnected);
    connect(socket, &QSslSocket::connected, this, [this] { setState(State::Handshaking); });
    connect(socket, &QSslSocket::readyRead, this, &PinnedSocket::changed);
    connect(socket, &QSslSocket::bytesWritten, this, &PinnedSocket::changed);
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &PinnedSocket::changed);

    // Set before connecting, because the handlers go by m_state and the socket may report an error
    // within the call below.
    setState(State::Connecting);
    // TCP goes to the resolved address, while the server name is passed separately for SNI and the
    // certificate's name check.
    socket->connectToHostEncrypted(address, m_target.port, serverName());
    // Covers a connect that gave up at once without onError() having handled it; if that ran, the
    // state is already Failed and the first test stops here.
    if (m_state == State::Connecting && socket->state() == QAbstractSocket::UnconnectedState && !m_failure) {
        AddressCache::instance().forget(m_target.host);
        fail(TransportError(Kind::Socket, Phase::Connect, socket->errorString()));
    }
}

// False without a pin, so callers must deal with probe mode before relying on the result.
bool PinnedSocket::presentedMatchesPin(const QSslCertificate& certificate) const
{
    return m_pin && certificateMatchesPin(certificate.toDer(), *m_pin);
}

QSslCertificate PinnedSocket::presentedCertificate() const
{
    // The remembered certificate comes first because it outlives the socket, which is gone after
    // release().
    if (!m_remembered.isNull())
        return m_remembered;
    return m_socket ? m_socket->peerCertificate() : QSslCertificate();
}

void PinnedSocket::onSslErrors(const QList<QSslError>& errors)
{
    if (m_state != State::Handshaking && m_state != State::Connecting)
        return;
    QSslCertificate certificate = m_socket->peerCertificate();
    // When the socket has no peer certificate to offer, the first non-null one attached to an
    // error is used. If none has one, the certificate stays null and the rejection text says
    // "unbekannt".
    for (const QSslError& error : errors) {
        if (!certificate.isNull())
            break;
        certificate = error.certificate();
    }
    if (!m_pin) {
        // Probe: remember what came and let the handshake finish; trust is decided later.
        m_remembered = certificate;
        m_socket->ignoreSslErrors();
        return;
    }
    // A match ignores the whole error list, name mismatch and expiry included, since the pin alone
    // decides. Qt honours ignoreSslErrors() only while this slot runs, so the decision cannot be
    // postponed.
    if (presentedMatchesPin(certificate)) {
        m_socket->ignoreSslErrors();
        return;
    }
    // Stored before fail(), whose changed() signal may lead a listener to ask for
    // presentedCertificate().
    m_remembered = certificate;
    fail(TransportError(Kind::PinRejected, Phase::Handshake,
        u"Das vorgelegte Zertifikat (SHA-256 "_s
            + (certificate.isNull() ? u"unbekannt"_s : sha256FingerprintOf(certificate.toDer()))
            + u") passt nicht zum Pin"_s));
}

void PinnedSocket::onEncrypted()
{
    if (m_state != State::Handshaking && m_state != State::Connecting)
        return;
    if (m_pin && !presentedMatchesPin(m_socket->peerCertificate())) {
        // Never reached while sslErrors does its job; checked again because nothing may be sent
        // to a peer whose certificate has not matched the pin.
        fail(TransportError(
            Kind::PinRejected, Phase::Handshake, u"Das Zertifikat der Gegenstelle passt nicht zum Pin"_s));
        return;
    }
    m_deadlineTimer.stop();
    setState(State::Encrypted);
}

void PinnedSocket::onError(QAbstractSocket::SocketError error)
{
    if (m_state == State::Failed || m_state == State::PeerClosed || !m_socket)
        return;
    const QString detail = m_socket->errorString();
    switch (m_state) {
    case State::Resolving:
    case State::Connecting:
        if (error == QAbstractSocket::SslHandshakeFailedError) {
            fail(TransportError(Kind::Handshake, Phase::Handshake, detail));
        } else {
            // Refused, unreachable, unresolvable: the cached address may be stale.
            AddressCache::instance().forget(m_target.host);
            fail(TransportError(Kind::Socket, Phase::Connect, detail));
        }
        return;
    // A peer that hangs up here counts as a handshake failure, whereas the same error once
    // encrypted is an ordinary end of the connection.
    case State::Handshaking:
        if (error == QAbstractSocket::SslHandshakeFailedError
            || error == QAbstractSocket::RemoteHostClosedError)
            fail(TransportError(Kind::Handshake, Phase::Handshake, detail));
        else if (error == QAbstractSocket::SslInternalError
            || error == QAbstractSocket::SslInvalidUserDataError)
            fail(TransportError(Kind::Tls, Phase::Handshake, detail));
        else
            fail(TransportError(Kind::Socket, Phase::Handshake, detail));
        return;
    // A close by the peer is no failure, so bytes received earlier stay readable. Other errors
    // abort the socket and carry the phase last given to setPhase().
    case State::Encrypted:
        if (error == QAbstractSocket::RemoteHostClosedError)
            markPeerClosed();
        else if (error == QAbstractSocket::SslInternalError
            || error == QAbstractSocket::SslInvalidUserDataError)
            fail(TransportError(Kind::Tls, phase(), detail));
        else
            fail(TransportError(Kind::Socket, phase(), detail));
        return;
    default:
        return;
    }
}

// Qt reports a remote close through errorOccurred first, so this often finds PeerClosed or Failed
// and does nothing. It matters when the connection ends without an error.
void PinnedSocket::onDisconnected()
{
    switch (m_state) {
    case State::Encrypted:
        markPeerClosed();
        return;
    case State::Resolving:
    case State::Connecting:
        fail(TransportError(Kind::Socket, Phase::Connect, u"Verbindung beendet"_s));
        return;
    case State::Handshaking:
        fail(TransportError(
            Kind::Handshake, Phase::Handshake, u"Verbindung waehrend des TLS-Handshakes beendet"_s));
        return;
    default:
        return;
    }
}

void PinnedSocket::onDeadline()
{
    if (m_state == State::Resolving || m_state == State::Connecting)
        fail(TransportError(Kind::Timeout, Phase::Connect, u"Zeitueberschreitung beim Verbindungsaufbau"_s));
    else if (m_state == State::Handshaking)
        fail(TransportError(Kind::Timeout, Phase::Handshake, u"Zeitueberschreitung im TLS-Handshake"_s));
}

// Later failures are ignored, so the first reason survives. Signals are cut before abort() to keep
// its own disconnected signal from coming back into the handlers. The socket is aborted but not
// deleted, as this may run inside one of its signals.
void PinnedSocket::fail(TransportError why)
{
    if (m_state == State::Failed)
        return;
    m_deadlineTimer.stop();
    m_failure = std::move(why);
    if (m_socket) {
        QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
        m_socket->abort();
    }
    setState(State::Failed);
}

void PinnedSocket::markPeerClosed()
{
    // The check keeps a second report of the same close from emitting changed() again, and keeps
    // Failed final.
    if (m_state == State::Encrypted)
        setState(State::PeerClosed);
}

// Ends as Failed with Kind::Closed, so anything still waiting here stops, and a later fail()
// returns early without touching the new owner's socket. Listeners of changed() run before the
// pointer is moved out; afterwards socket() is null.
std::unique_ptr<QSslSocket> PinnedSocket::release()
{
    if (m_socket)
        QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
    m_deadlineTimer.stop();
    m_failure = TransportError(Kind::Closed, Phase::Body, u"Socket uebergeben"_s);
    setState(State::Failed);
    return std::move(m_socket);
}

void PinnedSocket::setState(State state)
{
    m_state = state;
    Q_EMIT changed();
}

TransportError::Phase PinnedSocket::phase() const
{
    switch (m_state) {
    case State::Idle:
    case State::Resolving:
    case State::Connecting:
        return Phase::Connect;
    case State::Handshaking:
        return Phase::Handshake;
    // From Encrypted on, the socket cannot tell which step is running, so the hint answers; it is
    // Send until setPhase() is called.
    default:
        return m_phaseHint;
    }
}

} // namespace mebrix::transport
