#pragma once

#include <QCoro/QCoroTask>
#include <QSslCertificate>
#include <QString>
#include <chrono>
#include <optional>

namespace mebrix::pairing {

// Learns which certificate a TLS server presents, without trusting it and without sending a
// request: TCP to host:port, the handshake with sniHost (or host) as server name, the certificate
// taken, the connection closed at once. One overall time limit.

// SHA-256 of the presented certificate (64 upper-case hex digits). Throws the
// FingerprintProbeException family.
QCoro::Task<QString> fetchServerFingerprint(QString host, int port,
    std::optional<QString> sniHost = std::nullopt,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// The common name of the presented certificate's subject, or none; never throws.
QCoro::Task<std::optional<QString>> fetchServerCertificateName(QString host, int port,
    std::optional<QString> sniHost = std::nullopt,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// The certificate itself; throws like fetchServerFingerprint.
QCoro::Task<QSslCertificate> fetchServerCertificate(
    QString host, int port, std::optional<QString> sniHost, std::chrono::milliseconds timeout);

// First "CN = value" in a subject text (case-insensitive, up to "," or "/"), trimmed; none when
// missing or empty.
std::optional<QString> commonNameFrom(const QString& subject);
// The subject of a certificate in the one-line "/O=…/CN=…" form.
QString subjectTextOf(const QSslCertificate& certificate);

} // namespace mebrix::pairing
