/*
 * Sorts an auth answer by status and body: a success must decode as JSON, an error must be blank
 * or a JSON object, and a body that breaks this is reported as not coming from the appliance.
 */
#include "transport/interpret_auth_response.h"

#include "transport/auth_error_body.h"
#include "transport/auth_exception.h"
#include "transport/json_text.h"

using namespace Qt::StringLiterals;

namespace mebrix::transport {

bool alwaysJson(const QString& path)
{
    // "/api/auth/me?x=1" is compared as "/api/auth/me"; without a '?' indexOf gives -1 and the
    // whole path is used.
    const qsizetype query = path.indexOf(u'?');
    const QStringView bare = query < 0 ? QStringView(path) : QStringView(path).left(query);
    return bare.endsWith(u"/auth/login") || bare.endsWith(u"/auth/me");
}

QJsonValue interpretAuthResponse(int status, const QString& body, bool alwaysJsonPath, bool bearerSent)
{
    const bool blank = body.trimmed().isEmpty();
    if (status >= 200 && status <= 299) {
        if (blank) {
            if (alwaysJsonPath)
                throw AuthNotMebrixException(status);
            return QJsonValue(QJsonValue::Undefined);
        }
        if (auto value = decodeJsonText(body))
            return *value;
        const QString repaired = repairBareNonNumbers(body);
        // Unchanged text would only fail to decode again.
        if (repaired != body) {
            if (auto value = decodeJsonText(repaired))
                return *value;
        }
        throw AuthNotMebrixException(status);
    }

    if (!blank) {
        const auto value = decodeJsonText(body);
        if (!value || !value->isObject())
            throw AuthNotMebrixException(status);
    }
    const AuthErrorBody error = AuthErrorBody::parse(body);
    // Comes before the status tests, so a disabled account is reported as such even on a 401 or
    // 429.
    if (error.code == u"account_disabled"_s)
        throw AuthAccountDisabledException();
    // With a token sent, a 401 is about the token; otherwise it is about the login data.
    if (status == 401) {
        if (bearerSent)
            throw AuthTokenRejectedException();
        throw AuthInvalidCredentialsException();
    }
    if (status == 429)
        throw AuthLockedOutException(error.detail);
    throw AuthServerException(status, error.detail, error.problems);
}

} // namespace mebrix::transport
