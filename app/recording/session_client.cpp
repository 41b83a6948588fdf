/*
 * Makes the device requests that surround a live recording and translates their failures into the
 * exceptions the recording code handles. Creating a meeting builds the JSON body, posts it and
 * takes the id from the answer. Stopping posts without a payload and ignores the answer, while
 * deleting swallows its failures because it is mere tidying up.
 */
#include "recording/session_client.h"

#include "meetings/sessions_paths.h"
#include "recording/recording_exception.h"
#include "transport/auth_exception.h"
#include "transport/authorized_request.h"
#include "transport/ordered_json_writer.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;
using namespace mebrix::transport;

namespace mebrix::recording {

namespace {

QString twoDigits(int value)
{
    return u"%1"_s.arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString defaultSessionTitle(const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return u"Aufnahme "_s + twoDigits(date.day()) + u'.' + twoDigits(date.month()) + u'.'
        + QString::number(date.year()) + u' ' + twoDigits(time.hour()) + u':' + twoDigits(time.minute());
}

// Without a project the key is left out altogether; it is not sent as null.
QByteArray buildSessionCreateBody(
    const QString& title, const std::optional<QString>& projectId, bool systemAudio)
{
    JsonObjectWriter body;
    body.add(u"title", title);
    if (projectId)
        body.add(u"project_id", *projectId);
    body.add(u"system_audio", QJsonValue(systemAudio));
    return body.toJson();
}

// A number is not accepted as an id, nor is a blank string. " 42 " gives "42".
std::optional<QString> sessionIdFrom(const QJsonValue& answer)
{
    if (!answer.isObject())
        return std::nullopt;
    const QJsonValue id = answer.toObject().value(u"id"_s);
    if (!id.isString() || id.toString().trimmed().isEmpty())
        return std::nullopt;
    return id.toString().trimmed();
}

// Parameters are taken by value, so the coroutine owns them while it is suspended.
QCoro::Task<QString> createSession(PinnedConnection connection, std::optional<QString> projectId,
    std::optional<QString> title, bool systemAudio)
{
    DeviceRequest request = DeviceRequest::to(connection, u"/api/v1/sessions"_s, std::chrono::seconds(10));
    // The default title replaces a missing one; a title that is given but empty is sent as it
    // stands.
    request.payload = buildSessionCreateBody(
        title ? *title : defaultSessionTitle(QDateTime::currentDateTime()), projectId, systemAudio);
    QJsonValue answer;
    try {
        auto task = authorizedPost(std::move(request));
        answer = co_await std::move(task);
    } catch (const AuthPinMismatchException&) {
        // Caught ahead of the general AuthException, which would otherwise turn a pin mismatch
        // into an ordinary setup failure.
        throw RecordingPinMismatchException();
    } catch (const AuthException& e) {
        throw SessionSetupFailedException(e.message(), e.hint());
    } catch (const RecordingException&) {
        // Already in the form callers expect, so it passes before the std::exception handler can
        // wrap it and lose its type.
        throw;
    } catch (const std::exception& e) {
        throw SessionSetupFailedException(QString::fromUtf8(e.what()));
    }
    // A request that succeeds without a usable id still counts as a failed setup, since the caller
    // could not address the meeting.
    const auto id = sessionIdFrom(answer);
    if (!id)
        throw SessionSetupFailedException::withTexts(
            u"Die Aufnahme-Session liess sich nicht anlegen: Die Appliance hat keine Session-ID zurueckgegeben."_s,
            u"Erwartet wird eine Antwort mit dem Feld \"id\" (SessionResponse). Passt die App-Version zur "
            u"Appliance?"_s);
    co_return *id;
}

// Ends the recording on the appliance. The caller picks the timeout, and as in createSession() the
// pin mismatch has to be caught before the general case.
QCoro::Task<> stopRecording(PinnedConnection connection, std::chrono::milliseconds timeout)
{
    DeviceRequest request = DeviceRequest::to(connection, u"/api/v1/recording/stop"_s, timeout);
    try {
        auto task = authorizedPost(std::move(request));
        co_await std::move(task);
    } catch (const AuthPinMismatchException&) {
        throw RecordingPinMismatchException();
    } catch (const AuthException& e) {
        throw RecordingNetworkException(e.message());
    }
}

QCoro::Task<> deleteSession(PinnedConnection connection, QString id)
{
    DeviceRequest request = DeviceRequest::to(connection, meetings::sessionPath(id), std::chrono::seconds(10));
    try {
        auto task = authorizedDelete(std::move(request));
        co_await std::move(task);
    } catch (...) {
        // A meeting that cannot be deleted stays on the appliance as an empty recording.
    }
}

} // namespace mebrix::recording
