/*
 * Streams an audio file to a meeting as a single multipart/form-data request over a pinned
 * connection. uploadAudioFile checks the file before it creates a client, then connects, sends the
 * request header, writes head, chunks and tail, and reads the answer. Failures inside that
 * exchange are held until the client is closed and rethrown afterwards. UploadCancel points to the
 * same client, so whoever holds it can close the connection while a step is pending; the chunk
 * loop also polls its flag.
 */
#include "upload/audio_upload.h"

#include "recording/recording_exception.h"
#include "transport/pinned_http_client.h"
#include "transport/transport_error.h"
#include "upload/upload_failure.h"
#include "upload/upload_rules.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace mebrix::upload {

using transport::TransportError;

namespace {

constexpr qsizetype kDetailLength = 300;

qint64 nowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A blank body gives no detail; a body of 1000 characters is cut to its first 300.
std::optional<QString> detailOf(const QString& body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.left(kDetailLength);
}

// A failure while reading the file: it vanished, shrank or cannot be read any more.
[[noreturn]] void throwUnreadable(const QString& why)
{
    throw UploadException(UploadFailure::unreadable, why);
}

// TLS failures are tested first, so they surface as a pin mismatch whatever their kind; a timeout
// gets a fixed text, and the rest keep the transport's own detail.
[[noreturn]] void throwTranslated(const TransportError& failure)
{
    if (failure.isTls())
        throw recording::RecordingPinMismatchException();
    if (failure.kind() == TransportError::Kind::Timeout)
        throw UploadException(UploadFailure::other, u"Zeitablauf"_s);
    throw UploadException(UploadFailure::other, failure.detail());
}

} // namespace

std::optional<double> UploadProgress::fraction() const
{
    // Avoids a division by zero. With a total of 200, 50 sent gives 0.25, and 250 would be capped
    // at 1.0.
    if (total <= 0)
        return std::nullopt;
    return std::clamp(double(sent) / double(total), 0.0, 1.0);
}

void UploadCancel::cancel()
{
    m_cancelled = true;
    // The guarded pointer is null before attach() and after the client is destroyed; cancelling
    // then only sets the flag.
    if (m_client)
        m_client->close();
}

void UploadCancel::attach(transport::PinnedHttpClient* client)
{
    m_client = client;
    // Makes up for a cancel that came before the upload had a client.
    if (m_cancelled && client)
        client->close();
}

QCoro::Task<> uploadAudioFile(transport::PinnedConnection connection, QString file,
    UploadProgressCallback progress, QString meetingId, AudioUploadOptions options)
{
    QFile source(file);
    // These checks run before the try block: their exceptions go straight to the caller, as there
    // is no client to close yet.
    if (QFileInfo(file).isDir())
        throwUnreadable(u"Ein Ordner ist keine Audiodatei"_s);
    if (!source.open(QIODevice::ReadOnly))
        throwUnreadable(source.errorString());
    // Content-Length, the end of the loop and the progress total all rest on this one value, so
    // bytes appended to the file later are not sent.
    const qint64 length = source.size();
    if (length < 1)
        throw UploadException(UploadFailure::empty);
    const QString fileName = uploadFileNameOf(file);
    if (!isUploadableAudio(fileName))
        throw UploadException(
            UploadFailure::unsupportedFormat, u"Dateiendung: "_s + uploadExtensionOf(fileName));

    const QString boundary = uploadBoundary(nowMicroseconds());
    const QByteArray head = uploadPartHead(boundary, fileName, uploadMimeFor(fileName));
    const QByteArray tail = uploadPartTail(boundary);

    // An empty SNI name counts as none.
    const std::optional<QString> sni
        = connection.sni && !connection.sni->isEmpty() ? connection.sni : std::optional<QString>();
    std::unique_ptr<transport::PinnedHttpClient> client = transport::createPinnedHttpClient(
        connection.host, connection.fingerprint, connection.port, sni, options.connectTimeout);
    if (options.cancel)
        options.cancel->attach(client.get());
    const auto cancelled = [&options] { return options.cancel && options.cancel->isCancelled(); };

    // The handlers only store the failure here, so that they all lead on to client->close().
    std::exception_ptr failure;
    try {
        // Nothing is written before the pin has been verified on this connection.
        co_await client->connect();
        transport::HttpRequestHead request = client->newRequest("POST", uploadPathFor(meetingId));
        request.setHeader("Accept", QByteArrayView("application/json"));
        request.setHeader("Authorization", u"Bearer "_s + connection.token);
        request.setHeader("Content-Type", u"multipart/form-data; boundary="_s + boundary);
        // The length includes the multipart framing: a file of 1000 bytes with a head of 150 and a
        // tail of 50 announces 1200.
        request.setHeader(
            "Content-Length", QByteArrayView(QByteArray::number(length + head.size() + tail.size())));
        client->send(request);

        std::optional<int> answeredEarly;
        try {
            auto writingHead = client->writeBody(head, QDeadlineTimer(options.responseTimeout));
            co_await std::move(writingHead);
            // One buffer for every chunk: the socket copies what it is given.
            QByteArray chunk(qsizetype(std::max<qint64>(1, options.chunkSize)), Qt::Uninitialized);
            qint64 sent = 0;
            while (sent < length) {
                // The last round asks only for the rest: 600 KiB at the default chunk size go out
                // as 256, 256 and 88 KiB.
                const qint64 wanted = std::min<qint64>(chunk.size(), length - sent);
                const qint64 read = source.read(chunk.data(), wanted);
                if (read < 0)
                    throwUnreadable(source.errorString());
                // Reading 0 bytes before the length is reached means the file shrank. The
                // existence check catches a deletion that leaves the open handle readable, as on
                // Unix systems.
                if (read == 0 || !QFileInfo::exists(file))
                    throwUnreadable(
                        u"Die Datei ist waehrend des Hochladens verschwunden oder kuerzer geworden"_s);
                sent += read;
                if (progress)
                    progress(UploadProgress { sent, length });
                // Polled after the progress callback, so a cancel made from within it still stops
                // this chunk.
                if (cancelled())
                    throw TransportError(
                        TransportError::Kind::Closed, TransportError::Phase::Send, u"Abgebrochen"_s);
                // A partly filled buffer is cut to the bytes just read; its remainder holds stale
                // data.
                auto writing = client->writeBody(read == chunk.size() ? chunk : chunk.left(qsizetype(read)),
                    QDeadlineTimer(options.responseTimeout));
                co_await std::move(writing);
            }
            auto writingTail = client->writeBody(tail, QDeadlineTimer(options.responseTimeout));
            co_await std::move(writingTail);
        } catch (const TransportError&) {
            // An appliance may refuse a body early (413) and close; its answer counts.
            answeredEarly = client->receivedStatus();
            // Without a received status this is a plain connection failure, and after a cancel a
            // status no longer matters; both keep the original error.
            if (!answeredEarly || cancelled())
                throw;
        }
        if (answeredEarly) {
            if (*answeredEarly < 200 || *answeredEarly > 299)
                throw UploadException(uploadFailureFor(*answeredEarly, QString()));
            // Even a 2xx counts as a failure here, because writing the body ended in an error.
            throw UploadException(UploadFailure::other, u"Antwort vor dem Ende des Inhalts"_s);
        }

        auto answering = client->response(QDeadlineTimer(options.responseTimeout));
        const transport::HttpResponseHead answer = co_await std::move(answering);
        auto reading = client->readAll(QDeadlineTimer(options.readTimeout));
        const QByteArray bytes = co_await std::move(reading);
        const QString body = QString::fromUtf8(bytes);
        if (answer.status < 200 || answer.status > 299)
            throw UploadException(uploadFailureFor(answer.status, body), detailOf(body));
    } catch (const UploadException&) {
        failure = std::current_exception();
    } catch (const TransportError& transportFailure) {
        // throwTranslated always throws; the inner catch stores its exception, which would
        // otherwise leave the function before the close.
        try {
            throwTranslated(transportFailure);
        } catch (...) {
            failure = std::current_exception();
        }
    } catch (const recording::RecordingPinMismatchException&) {
        failure = std::current_exception();
    } catch (const std::exception& other) {
        failure
            = std::make_exception_ptr(UploadException(UploadFailure::other, QString::fromUtf8(other.what())));
    }
    client->close();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace mebrix::upload
