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

namespace mebrix::meetings {

using namespace Qt::StringLiterals;
using transport::TransportError;

std::optional<double> AudioDownloadProgress::fraction() const
{
    if (expected <= 0)
        return std::nullopt;
    return std::clamp(static_cast<double>(received) / static_cast<double>(expected), 0.0, 1.0);
}

void AudioDownloadCancel::cancel()
{
    m_cancelled = true;
    if (m_client)
        m_client->close();
}

void AudioDownloadCancel::attach(transport::PinnedHttpClient* client)
{
    m_client = client;
    if (m_cancelled && client)
        client->close();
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
    throw MeetingException(u"Der Ton liess sich nicht laden: "_s + failure.detail());
}

[[noreturn]] void throwStatusFailure(int status)
{
    if (status == 404)
        throw MeetingNotFoundException();
    if (status == 401) {
        const transport::AuthTokenRejectedException rejected;
        throw MeetingException(rejected.message(), rejected.hint());
    }
    throw MeetingException(u"Der Ton liess sich nicht laden (HTTP "_s + QString::number(status) + u")."_s);
}

} // namespace

QCoro::Task<CachedAudio> downloadAudioArtifact(QString artifactId, transport::PinnedConnection connection,
    AudioProgressCallback progress, QString meetingId, AudioDownloadOptions options)
{
    const std::optional<QString> sni
        = connection.sni && !connection.sni->isEmpty() ? connection.sni : std::optional<QString>();
    std::unique_ptr<transport::PinnedHttpClient> client = transport::createPinnedHttpClient(
        connection.host, connection.fingerprint, connection.port, sni, options.connectTimeout);
    if (auto cancel = options.cancel.lock())
        cancel->attach(client.get());
    const QDeadlineTimer deadline(options.transferLimit);
    const auto report = [&progress](qint64 received, qint64 expected) {
        if (progress)
            progress(AudioDownloadProgress { received, expected });
    };

    // The name comes from a template, never from the artifact id: the id is the appliance's word.
    const QString directory = options.directory.isEmpty() ? QDir::tempPath() : options.directory;
    std::unique_ptr<QTemporaryFile> file;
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
        report(0, expected);

        file = std::make_unique<QTemporaryFile>(QDir(directory).filePath(u"mebrix-audio-XXXXXX.wav"_s));
        if (!file->open())
            throw MeetingException(u"Der Ton liess sich nicht speichern: "_s + file->errorString());
        qint64 received = 0;
        while (true) {
            auto next = client->readChunk(deadline);
            const std::optional<QByteArray> chunk = co_await std::move(next);
            if (!chunk)
                break;
            if (file->write(*chunk) != chunk->size())
                throw MeetingException(u"Der Ton liess sich nicht speichern: "_s + file->errorString());
            received += chunk->size();
            report(received, expected);
        }
        // A body that ends short of its announced length is a cut connection, not a recording.
        if (expected >= 0 && received != expected)
            throw unreachable(u"Verbindung abgerissen"_s);
        if (!file->flush())
            throw MeetingException(u"Der Ton liess sich nicht speichern: "_s + file->errorString());
        file->setAutoRemove(false);
        path = file->fileName();
        file->close();
    } catch (const TransportError& transportFailure) {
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
