/*
 * Lets a benchmark run curl against a local TLS server and keeps mean times for the comparison.
 * spkiPin reads the server's key once, runCurl passes that pin to each curl process and blocks
 * until it ends, and record adds up the times.
 */
#include "bench/support/curl_compare.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace mebrix::bench {

QString spkiPin(quint16 port)
{
    QSslSocket socket;
    // The certificate is wanted only for its key, so it is not verified; a failed handshake shows
    // up below as a null certificate.
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(u"127.0.0.1"_s, port);
    socket.waitForEncrypted(10000);
    const QSslCertificate certificate = socket.peerCertificate();
    socket.abort();
    if (certificate.isNull())
        return {};
    return u"sha256//"_s
        + QString::fromLatin1(
            QCryptographicHash::hash(certificate.publicKey().toDer(), QCryptographicHash::Sha256).toBase64());
}

std::optional<QByteArray> runCurl(const QString& pin, const QStringList& arguments, int timeoutMs)
{
    QProcess curl;
    // -k drops curl's certificate chain check, while the pinned key is still enforced.
    curl.start(u"curl"_s,
        QStringList { u"-sS"_s, u"-k"_s, u"--pinnedpubkey"_s, pin, u"--noproxy"_s, u"*"_s } + arguments);
    curl.closeWriteChannel();
    if (!curl.waitForFinished(timeoutMs) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return std::nullopt;
    }
    return curl.readAllStandardOutput();
}

void IterationTimes::record(benchmark::State& state, const char* name, double seconds)
{
    state.SetIterationTime(seconds);
    // Adding each time divided by the iteration count leaves the mean: 2, 3 and 4 s over three
    // iterations add up to 3 s.
    m_seconds[name] += seconds / double(state.max_iterations);
}

} // namespace mebrix::bench
