/*
 * Fetches a recording from the appliance into a temporary file and checks it as it streams.
 * downloadAudioArtifact connects, sends one GET, fixes a byte limit from the caller's bound and
 * the announced length, holds back the first bytes until hasAudioSignature accepts them, then
 * writes pieces as they arrive. Failures in that sequence become the meeting family, wait until
 * the client is closed and the partial file deleted, and are then rethrown. An AudioDownloadCancel
 * can close the client from outside; audioSizeBound yields a value for maxBytes.
 */
#include "meetings/audio_download.h"

#include "meetings/meeting_artifact.h"
#include "meetings/meeting_exception.h"
#include "transport/auth_exception.h"
#include "transport/pinned_http_client.h"
#include "transport/transport_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>
#include <utility>

namespace mebrix::meetings {

using namespace Qt::StringLiterals;
using transport::TransportError;

std::optional<double> AudioDownloadProgress::fraction() const
{
    // Also keeps an announced length of 0 from becoming a division by zero; 30 of 120 bytes gives
    // 0.25.
    if (expected <= 0)
        return std::nullopt;
    return std::clamp(static_cast<double>(received) / static_cast<double>(expected), 0.0, 1.0);
}

void AudioDownloadCancel::cancel()
{
    // The flag is set even without a client, so that a later attach() can still act on it. The
    // QPointer turns null once the client is destroyed, which makes a cancel after the download
    // harmless.
    m_cancelled = true;
    if (m_client)
        m_client->close();
}

void AudioDownloadCancel::attach(transport::PinnedHttpClient* client)
{
    m_client = client;
    // Carries out a cancel() that came before the download had a client to close.
    if (m_cancelled && client)
        client->close();
}

bool hasAudioSignature(QByteArrayView head)
{
    if (head.size() < kAudioSignatureBytes)
        return false;
    const auto at = [&head](qsizetype offset, const char* magic) {
        // strlen ends at the first zero byte, so a magic containing one would be compared only up
        // to it.
        const auto length = qsizetype(std::strlen(magic));
        return head.size() >= offset + length && std::memcmp(head.data() + offset, magic, size_t(length)) == 0;
    };
    // Plain char may be signed, and 0xFF would then compare as -1; the cast keeps the frame sync
    // test correct. It wants eleven set bits: 0xFF 0xFB passes because 0xFB & 0xE0 is 0xE0.
    const auto byte = [&head](qsizetype offset) { return static_cast<unsigned char>(head[offset]); };
    return (at(0, "RIFF") && at(8, "WAVE")) || at(0, "ID3") || (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0)
        || at(4, "ftyp") || at(0, "OggS") || at(0, "fLaC") || at(0, "\x1A\x45\xDF\xA3");
}

std::optional<qint64> audioSizeBound(const QJsonObject& artifactMetadata)
{
    for (const QLatin1StringView key : { "size"_L1, "bytes"_L1 }) {
        const QJsonValue stated = artifactMetadata.value(key);
        // A stated size of zero, below zero or at least kMaxAudioBytes is passed over, and the
        // next key or the duration decides. The upper check also keeps the cast to qint64 in
        // range.
        if (stated.isDouble() && stated.toDouble() > 0 && stated.toDouble() < double(kMaxAudioBytes))
            return qint64(stated.toDouble());
    }
    constexpr double kRichestBytesPerSecond = 96000.0 * 2 * 4;
    constexpr double kHeaderSlack = 1024.0 * 1024;
    const QJsonValue seconds = artifactMetadata.value("duration"_L1);
    if (seconds.isDouble() && seconds.toDouble() > 0) {
        // 96000 * 2 * 4 is 768,000 bytes per second, so 60 seconds give 46,080,000 + 1,048,576 =
        // 47,128,576 bytes. From roughly 93 minutes on the bound passes kMaxAudioBytes and none is
        // returned.
        const double bound = seconds.toDouble() * kRichestBytesPerSecond + kHeaderSlack;
        if (bound < double(kMaxAudioBytes))
            return qint64(bound);
    }
    return std::nullopt;
}

namespace {

MeetingException unreachable(const QString& detail)
{
    return MeetingException(u"Die Appliance war nicht erreichbar: "_s + detail);
}

// Thrown, not returned: the family's members must keep their own type.
[[noreturn]] void throwTranslated(const TransportError& failure)
{
    switch (failure.kind()) {
    case TransportError::Kind::PinRejected:
    case TransportError::Kind::Handshake:
    case TransportError::Kind::Tls:
        throw MeetingPinMismatchException();
    case TransportError::Kind::Timeout:
        throw MeetingException(
            u"Das Laden des Tons hat zu lange gedauert."_s, u"Netz und Verbindung zur Appliance prüfen."_s);
    case TransportError::Kind::Socket:
        throw unreachable(failure.detail());
    case TransportError::Kind::Closed:
        throw MeetingException(u"Das Laden des Tons wurde abgebrochen."_s);
    case TransportError::Kind::Protocol:
        break;
    }
    // Protocol failures end up here, with the transport's detail in the text.
    throw MeetingException(u"Der Ton liess sich nicht laden: "_s + failure.detail());
}

MeetingException tooLarge()
{
    return MeetingException(u"Der Ton ist groesser als angekuendigt und wurde nicht geladen."_s);
}

MeetingException notAudio()
{
    return MeetingException(u"Die Appliance hat keine Tondatei geliefert."_s);
}

[[noreturn]] void throwStatusFailure(int status)
{
    if (status == 404)
        throw MeetingNotFoundException();
    if (status == 401) {
        // Borrows the wording of the rejected token but throws a MeetingException, so callers need
        // to catch only the meeting family.
        const transport::AuthTokenRejectedException rejected;
        throw MeetingException(rejected.message(), rejected.hint());
    }
    throw MeetingException(u"Der Ton liess sich nicht laden (HTTP "_s + QString::number(status) + u")."_s);
}

} // namespace

QCoro::Task<CachedAudio> downloadAudioArtifact(QString artifactId, transport::PinnedConnection connection,
    AudioProgressCallback progress, QString meetingId, AudioDownloadOptions options)
{
    // An empty server name counts as none.
    const std::optional<QString> sni
        = connection.sni && !connection.sni->isEmpty() ? connection.sni : std::optional<QString>();
    std::unique_ptr<transport::PinnedHttpClient> client = transport::createPinnedHttpClient(
        connection.host, connection.fingerprint, connection.port, sni, options.connectTimeout);
    // The option is a weak reference, so a running download does not keep the holder alive, and
    // dropping the holder can stop it.
    if (auto cancel = options.cancel.lock())
        cancel->attach(client.get());
    // The clock starts before connecting, so time spent on the connection counts against
    // transferLimit too.
    const QDeadlineTimer deadline(options.transferLimit);
    const auto report = [&progress](qint64 received, qint64 expected) {
        if (progress)
            progress(AudioDownloadProgress { received, expected });
    };

    // The name comes from a template, never from the artifact id: the id is the appliance's word.
    const QString directory = options.directory.isEmpty() ? QDir::tempPath() : options.directory;
    std::unique_ptr<QTemporaryFile> file;
    // Keeps the failure instead of letting it escape, so that the cleanup below the handlers runs
    // first.
    std::exception_ptr failure;
    QString path;
    try {
        co_await client->connect();
        transport::HttpRequestHead head = client->newRequest("GET", downloadPathFor(meetingId, artifactId));
        head.setHeader("Authorization", u"Bearer "_s + connection.token);
        client->send(head);
        const transport::HttpResponseHead answer = co_await client->response(deadline);
        if (answer.status != 200)
            throwStatusFailure(answer.status);
        const qint64 expected = answer.contentLength().value_or(-1);
        // The smallest bound wins: with maxBytes 50 an announced 40 lowers the limit to 40, an
        // announced 60 fails before a file is created, and an unknown length leaves 50.
        qint64 limit = std::min(options.maxBytes.value_or(kMaxAudioBytes), kMaxAudioBytes);
        if (expected >= 0) {
            if (expected > limit)
                throw tooLarge();
            limit = expected;
        }
        report(0, expected);

        // QTemporaryFile replaces the XXXXXX with a unique part. The .wav ending is fixed and says
        // nothing about the format: an Ogg body gets it too.
        file = std::make_unique<QTemporaryFile>(QDir(directory).filePath(u"mebrix-audio-XXXXXX.wav"_s));
        if (!file->open())
            throw MeetingException(u"Der Ton liess sich nicht speichern: "_s + file->errorString());
        qint64 received = 0;
        // Held back until it shows an audio signature; nothing else reaches the file.
        QByteArray start;
        bool isAudio = false;
        while (true) {
            auto next = client->readChunk(deadline);
            const std::optional<QByteArray> chunk = co_await std::move(next);
            if (!chunk)
                break;
            // Received never exceeds limit, so the subtraction cannot go negative, and an
            // oversized piece is refused before it is written.
            if (chunk->size() > limit - received)
                throw tooLarge();
            received += chunk->size();
            QByteArray piece = *chunk;
            if (!isAudio) {
                start += piece;
                // Pieces may be shorter than the signature: after 5 bytes the loop waits, and
                // after 10 more all 15 are checked and written as one piece.
                if (start.size() < kAudioSignatureBytes) {
                    report(received, expected);
                    continue;
                }
                if (!hasAudioSignature(start))
                    throw notAudio();
                isAudio = true;
                piece = std::exchange(start, QByteArray());
            }
            // A short write, as on a full disk, counts as a failure.
            if (file->write(piece) != piece.size())
                throw MeetingException(u"Der Ton liess sich nicht speichern: "_s + file->errorString());
            report(received, expected);
        }
        // A body that ends short of its announced length is a cut connection, not a recording.
        if (expected >= 0 && received != expected)
            throw unreachable(u"Verbindung abgerissen"_s);
        // Reached with an empty body or one shorter than the signature, whose held back bytes were
        // never judged.
        if (!isAudio)
            throw notAudio();
        // Writes are buffered, so a storage error may only show up here; it must surface before
        // the file is declared complete.
        if (!file->flush())
            throw MeetingException(u"Der Ton liess sich nicht speichern: "_s + file->errorString());
        // From here on the file outlives its QTemporaryFile, and the caller has to delete it with
        // discardCachedAudio.
        file->setAutoRemove(false);
        path = file->fileName();
        file->close();
    } catch (const TransportError& transportFailure) {
        // An exception thrown in a handler is not caught by the handlers next to it, so the
        // translated one needs its own try to reach failure.
        try {
            throwTranslated(transportFailure);
        } catch (const MeetingException&) {
            failure = std::current_exception();
        }
    } catch (const MeetingException&) {
        failure = std::current_exception();
    } catch (const std::exception& other) {
        failure = std::make_exception_ptr(
            MeetingException(u"Der Ton liess sich nicht laden: "_s + QString::fromUtf8(other.what())));
    }
    // Success and failure both pass here.
    client->close();
    if (failure) {
        if (file) {
            file->close();
            file->remove();
        }
        std::rethrow_exception(failure);
    }
    co_return CachedAudio { path };
}

void discardCachedAudio(const QString& path)
{
    if (path.isEmpty())
        return;
    QFile::remove(path);
}

} // namespace mebrix::meetings
