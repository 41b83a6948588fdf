/*
 * Reduces an error body of unknown shape to a detail text plus an optional code and a list of
 * problems. The text is decoded as JSON first; a body that does not fit either expected form falls
 * through to the end and is kept as a shortened copy of itself.
 */
#include "transport/auth_error_body.h"

#include "transport/json_text.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace mebrix::transport {

QString AuthErrorBody::shorten(const QString& body)
{
    // Exactly 200 passes unchanged; 201 becomes 200 plus the ellipsis. The size counts UTF-16
    // units.
    if (body.size() <= 200)
        return body;
    return body.left(200) + u"…"_s;
}

AuthErrorBody AuthErrorBody::parse(const QString& body)
{
    AuthErrorBody out;
    if (body.isEmpty()) {
        out.detail = u"keine Begruendung"_s;
        return out;
    }
    const std::optional<QJsonValue> decoded = decodeJsonText(body);
    if (decoded && decoded->isObject()) {
        const QJsonValue detail = decoded->toObject().value(u"detail"_s);
        if (detail.isString()) {
            out.detail = detail.toString();
            return out;
        }
        if (detail.isObject()) {
            const QJsonObject object = detail.toObject();
            const QJsonValue message = object.value(u"message"_s);
            // A missing or empty message falls back to the raw body, so the object's other fields
            // still show up in the text.
            out.detail
                = message.isString() && !message.toString().isEmpty() ? message.toString() : shorten(body);
            const QJsonValue problems = object.value(u"problems"_s);
            if (problems.isArray()) {
                for (const QJsonValue& problem : problems.toArray()) {
                    // Entries that are not strings or are empty are dropped one by one: ["too
                    // short", "", 3] gives just "too short".
                    if (problem.isString() && !problem.toString().isEmpty())
                        out.problems.append(problem.toString());
                }
            }
            const QJsonValue code = object.value(u"code"_s);
            if (code.isString())
                out.code = code.toString();
            return out;
        }
    }
    out.detail = shorten(body);
    return out;
}

QString authErrorDetail(const QString& body)
{
    return AuthErrorBody::parse(body).detail;
}

} // namespace mebrix::transport
