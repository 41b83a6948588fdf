/*
 * Sends one JSON request over a pinned connection and turns the outcome into a value or an
 * exception. The method wrappers all end in pinnedRequest, which connects, sends, reads the
 * answer, closes the client and only then sorts out what happened. Transport errors are translated
 * by kind; complete answers go through interpretAuthResponse. Along the way it keeps two shared
 * records up to date: Reachability, which learns whether the device answered, and RequestLog,
 * which gets a line for failures.
 */
#include "transport/authorized_request.h"

#include "status/reachability.h"
#include "transport/auth_exception.h"
#include "transport/interpret_auth_response.h"
#include "transport/json_text.h"
#include "transport/pinned_http_client.h"
#include "transport/request_log.h"
#include "transport/transport_error.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace mebrix::transport {

using Kind = TransportError::Kind;

DeviceRequest DeviceRequest::to(
    const PinnedConnection& connection, QString path, std::chrono::milliseconds timeout)
{
    // Payload and benignStatuses keep their defaults; callers add them afterwards.
    DeviceRequest request;
    request.host = connection.host;
    request.path = std::move(path);
    request.pinnedFingerprint = connection.fingerprint;
    request.port = connection.port;
    request.sniHost = connection.sni;
    request.timeout = timeout;
    request.token = connection.token;
    return request;
}

QString timeoutReason(std::chrono::milliseconds timeout)
{
    // Whole-second division cuts off the rest: 10000 ms gives "10s", 1500 ms gives "1s".
    return u"Zeitueberschreitung nach "_s + QString::number(timeout.count() / 1000) + u"s"_s;
}

namespace {

// The path and query of a URI reference; a fragment never leaves the app.
QString requestTarget(const QString& path)
{
    // "devices?x=1#top" becomes "/devices?x=1".
    const qsizetype hash = path.indexOf(u'#');
    QString target = hash < 0 ? path : path.left(hash);
    if (!target.startsWith(u'/'))
        target.prepend(u'/');
    return target;
}

} // namespace

// Both parameters are taken by value because the coroutine frame must own them across its
// suspensions; references could dangle once the caller moves on.
QCoro::Task<QJsonValue> pinnedRequest(QByteArray method, DeviceRequest request)
{
    const QString methodText = QString::fromLatin1(method);
    const QString target = requestTarget(request.path);
    auto& reachability = status::Reachability::instance();
    // An empty SNI name counts as none.
    const std::optional<QString> sni
        = request.sniHost && !request.sniHost->isEmpty() ? request.sniHost : std::optional<QString>();
    auto client
        = createPinnedHttpClient(request.host, request.pinnedFingerprint, request.port, sni, request.timeout);
    QElapsedTimer stopwatch;
    stopwatch.start();

    // 0 stands for "no status line yet" and is tested for below.
    int status = 0;
    QString body;
    std::optional<TransportError> failure;
    bool unreadable = false;
    try {
        // Must finish before anything is sent: the pin is checked here, and the bearer token goes
        // out with the head.
        co_await client->connect();
        HttpRequestHead head = client->newRequest(method, target);
        head.setHeader("Accept", QByteArrayView("application/json"));
        if (request.token)
            head.setHeader("Authorization", u"Bearer "_s + *request.token);
        if (request.payload)
            head.setHeader("Content-Type", QByteArrayView("application/json; charset=utf-8"));
        client->send(head, request.payload.value_or(QByteArray()));
        // Each deadline starts afresh at its own await, so with 10 s a slow call can take about 30
        // s in all, connecting included.
        const HttpResponseHead answer = co_await client->response(QDeadlineTimer(request.timeout));
        // Stored before the body is read, so that a body that breaks off still leaves the status
        // known.
        status = answer.status;
        const QByteArray bytes = co_await client->readAll(QDeadlineTimer(request.timeout));
        if (auto text = decodeUtf8Strict(bytes))
            body = std::move(*text);
        else
            unreadable = true;
    } catch (const TransportError& error) {
        // Kept beyond the handler so that closing and timing happen once, for success and failure
        // alike.
        failure = error;
        if (status == 0)
            status = client->receivedStatus().value_or(0);
    }
    client->close();
    const qint64 elapsed = stopwatch.elapsed();
    auto& log = RequestLog::instance();

    if (failure) {
        // Pin, handshake and TLS errors leave Reachability untouched, while time-outs and broken
        // sockets count as failures.
        switch (failure->kind()) {
        case Kind::PinRejected:
        case Kind::Handshake:
            log.failure(methodText, elapsed, target, u"Handschlag abgelehnt"_s);
            throw AuthPinMismatchException(failure->detail());
        case Kind::Tls:
            log.failure(methodText, elapsed, target, u"TLS abgelehnt"_s);
            throw AuthPinMismatchException(failure->detail());
        case Kind::Timeout: {
            const QString reason = timeoutReason(request.timeout);
            log.failure(methodText, elapsed, target, reason);
            reachability.failure();
            throw AuthNetworkException(reason);
        }
        case Kind::Socket:
            log.failure(methodText, elapsed, target, u"Verbindung abgerissen"_s);
            reachability.failure();
            throw AuthNetworkException(u"Verbindung abgerissen"_s);
        case Kind::Protocol:
            // Something answered, but not with HTTP we can read: not the appliance's service.
            // When the status line made it, it decides as for any answer: a gateway status whose
            // body broke off still says the device is away.
            if (status > 0) {
                log.status(false, methodText, elapsed, target, status);
                reachability.reportStatus(status);
            } else {
                log.failure(methodText, elapsed, target, u"Antwort unlesbar"_s);
                // Even an unreadable answer shows that something is there, hence success.
                reachability.success();
            }
            throw AuthNotMebrixException(status);
        case Kind::Closed:
            // Passed on as the TransportError itself, without a log line or a reachability report.
            throw *failure;
        }
    }

    // Comes before interpretation, so error statuses are reported too, even though they may end in
    // an exception.
    reachability.reportStatus(status);
    if (unreadable) {
        // A status listed as benign only changes how the line is marked; the exception is thrown
        // all the same.
        log.status(request.benignStatuses.contains(status), methodText, elapsed, target, status);
        throw AuthNotMebrixException(status);
    }
    try {
        // A successful call returns without a log line from here.
        co_return interpretAuthResponse(status, body, alwaysJson(target), request.token.has_value());
    } catch (const AuthException&) {
        log.status(request.benignStatuses.contains(status), methodText, elapsed, target, status);
        throw;
    }
}

QCoro::Task<QJsonValue> authorizedGet(DeviceRequest request)
{
    // Drops a payload left in the request, so neither a body nor a Content-Type is sent.
    request.payload.reset();
    co_return co_await pinnedRequest("GET", std::move(request));
}

QCoro::Task<QJsonValue> authorizedPost(DeviceRequest request)
{
    co_return co_await pinnedRequest("POST", std::move(request));
}

QCoro::Task<QJsonValue> authorizedPatch(DeviceRequest request)
{
    co_return co_await pinnedRequest("PATCH", std::move(request));
}

QCoro::Task<QJsonValue> authorizedDelete(DeviceRequest request)
{
    request.payload.reset();
    co_return co_await pinnedRequest("DELETE", std::move(request));
}

} // namespace mebrix::transport
