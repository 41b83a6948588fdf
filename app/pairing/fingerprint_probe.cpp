/*
 * Connects without a pin, takes the certificate the peer presents and derives a fingerprint or a
 * common name from it. fetchServerCertificate does the network work and translates transport
 * errors; the other two coroutines await it. The fingerprint path lets its exceptions through,
 * while the name path turns standard exceptions into an empty result.
 */
#include "pairing/fingerprint_probe.h"

#include "pairing/fingerprint_probe_exception.h"
#include "transport/fingerprint.h"
#include "transport/pinned_socket.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

using transport::PinnedSocket;
using transport::TransportError;

QCoro::Task<QSslCertificate> fetchServerCertificate(
    QString host, int port, std::optional<QString> sniHost, std::chrono::milliseconds timeout)
{
    // An empty sniHost counts as none.
    const QString serverName = sniHost && !sniHost->isEmpty() ? *sniHost : host;
    // Probe mode (no pin): platform trust, and whatever certificate comes is taken.
    auto socket = std::make_unique<PinnedSocket>(
        PinnedSocket::Target { host, quint16(port), serverName }, std::nullopt);
    // Kept instead of thrown from the handler, so that the socket is read and closed first, after
    // success and TransportError alike.
    std::optional<TransportError> failure;
    try {
        co_await socket->establish(QDeadlineTimer(timeout));
    } catch (const TransportError& error) {
        failure = error;
    }
    // Has to precede the reset, which destroys the socket. After a failure the value goes unused,
    // since each case below throws.
    const QSslCertificate certificate = socket->presentedCertificate();
    socket.reset(); // closes at once; nothing was ever written

    if (failure) {
        using Kind = TransportError::Kind;
        switch (failure->kind()) {
        case Kind::Timeout:
            if (failure->phase() == TransportError::Phase::Handshake)
                throw FingerprintTimeoutException(host, port, timeout.count());
            // A connection attempt that ran out of time is a socket failure.
            throw FingerprintUnreachableException(host, port, failure->detail());
        case Kind::PinRejected:
        case Kind::Handshake:
        case Kind::Tls:
            throw FingerprintHandshakeException(host, port, failure->detail());
        case Kind::Socket:
            throw FingerprintUnreachableException(host, port, failure->detail());
        // These two kinds are not translated; the transport error goes out unchanged.
        case Kind::Protocol:
        case Kind::Closed:
            throw *failure;
        }
    }
    if (certificate.isNull())
        throw FingerprintMissingCertificateException(host, port);
    co_return certificate;
}

QCoro::Task<QString> fetchServerFingerprint(
    QString host, int port, std::optional<QString> sniHost, std::chrono::milliseconds timeout)
{
    const QSslCertificate certificate = co_await fetchServerCertificate(host, port, sniHost, timeout);
    // The hash covers the whole DER encoding, not just the key, so a renewed certificate gives
    // another fingerprint even with the same key.
    co_return transport::sha256FingerprintOf(certificate.toDer());
}

QCoro::Task<std::optional<QString>> fetchServerCertificateName(
    QString host, int port, std::optional<QString> sniHost, std::chrono::milliseconds timeout)
{
    try {
        const QSslCertificate certificate = co_await fetchServerCertificate(host, port, sniHost, timeout);
        co_return commonNameFrom(subjectTextOf(certificate));
    } catch (const std::exception&) {
        // A failed probe looks the same to the caller as a subject without a common name.
        co_return std::nullopt;
    }
}

std::optional<QString> commonNameFrom(const QString& subject)
{
    // The search is not anchored, so CN may stand anywhere: "/C=DE/CN=box 1/O=X" gives "box 1".
    static const QRegularExpression pattern(
        u"CN\\s*=\\s*([^,/]+)"_s, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(subject);
    if (!match.hasMatch())
        return std::nullopt;
    const QString name = match.captured(1).trimmed();
    // Reached with blanks alone: in "CN= ,O=X" the group has to match something, takes the blank,
    // and trimming leaves nothing.
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

QString subjectTextOf(const QSslCertificate& certificate)
{
    // "/C=DE/O=Example/CN=name": the shape the common-name reader expects.
    QString out;
    // An attribute can have several values; each gets its own part, as in "/OU=a/OU=b".
    for (const QByteArray& attribute : certificate.subjectInfoAttributes()) {
        for (const QString& value : certificate.subjectInfo(attribute))
            out += u'/' + QString::fromLatin1(attribute) + u'=' + value;
    }
    return out;
}

} // namespace mebrix::pairing
