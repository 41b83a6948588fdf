/*
 * Changes the signed-in user's password through one authorised POST and turns the device's
 * refusals into specific exceptions. passwordChangeBody builds the payload, changePassword sends
 * it, and PasswordChangeResult::from reads the count out of the answer. That reading is lenient,
 * so an odd answer after a successful change does not look like a failure.
 */
#include "pairing/password_change.h"

#include "meetings/meeting_exception.h"
#include "transport/auth_exception.h"
#include "transport/authorized_request.h"
#include "transport/ordered_json_writer.h"

#include <QJsonObject>
#include <cmath>

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

using namespace mebrix::transport;

PasswordChangeResult PasswordChangeResult::from(const QJsonValue& answer)
{
    // An answer that is not an object becomes an empty one, so the look-up gives an undefined
    // value and the result stays 0.
    const QJsonValue ended = answer.toObject().value(u"other_sessions_ended"_s);
    if (!ended.isDouble() || !std::isfinite(ended.toDouble()))
        return {};
    // Fractions are cut towards zero, so 2.9 gives 2. The range test must precede the cast,
    // because converting an out-of-range double to int is undefined; 2147483648 therefore gives 0.
    const double value = std::trunc(ended.toDouble());
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return {};
    return { int(value) };
}

QByteArray passwordChangeBody(const QString& currentPassword, const QString& newPassword)
{
    return JsonObjectWriter()
        .add(u"current_password", currentPassword)
        .add(u"new_password", newPassword)
        .toJson();
}

QCoro::Task<PasswordChangeResult> changePassword(PinnedConnection connection, QString currentPassword,
    QString newPassword, std::chrono::milliseconds timeout)
{
    DeviceRequest request = DeviceRequest::to(connection, u"/api/v1/auth/change-password"_s, timeout);
    request.payload = passwordChangeBody(currentPassword, newPassword);
    QJsonValue answer;
    try {
        answer = co_await authorizedPost(std::move(request));
    } catch (const AuthServerException& error) {
        if (error.statusCode() == 403)
            throw AuthCurrentPasswordWrongException();
        if (error.statusCode() == 400)
            throw AuthPasswordRejectedException(error.problems());
        // Not found reads like every other not-found answer of the account's own calls.
        if (error.statusCode() == 404)
            throw meetings::MeetingNotFoundException();
        // A bare throw keeps the original exception object, including a more derived type.
        throw;
    }
    co_return PasswordChangeResult::from(answer);
}

} // namespace mebrix::pairing
