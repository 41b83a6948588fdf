/*
 * Reads single JSON values into Qt and standard types, with none or an empty list for a value of
 * the wrong type, so the record readers need no type checks of their own for such fields. The
 * three readers that accept only strings differ in how they treat empty and blank text. asText is
 * the lenient one: it accepts every type but null and undefined.
 */
#include "rights/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace mebrix::rights::json {

std::optional<QString> optionalString(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> nonEmptyString(const QJsonValue& value)
{
    // Blank text still counts here: " " is kept, "" is not.
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> trimmedText(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QStringList strings(const QJsonValue& value)
{
    QStringList out;
    if (!value.isArray())
        return out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        // Other elements are skipped, while order and duplicates stay: ["a", 1, "a"] gives a, a.
        if (element.isString())
            out.append(element.toString());
    }
    return out;
}

std::optional<int> truncatedInt(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Truncating before the range check lets 2147483647.9 through as 2147483647. The check must
    // come before the cast, which is undefined for a value outside int.
    const double number = std::trunc(value.toDouble());
    if (!std::isfinite(number) || number > double(std::numeric_limits<int>::max())
        || number < double(std::numeric_limits<int>::min()))
        return std::nullopt;
    return int(number);
}

std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // 3.0 passes as 3 and 2.5 gives none. The lower limit is inclusive because -2^63 is itself the
    // smallest qint64.
    const double number = value.toDouble();
    // 2^63 itself does not fit; every double below it does.
    if (!std::isfinite(number) || std::trunc(number) != number || number >= 9223372036854775808.0
        || number < -9223372036854775808.0)
        return std::nullopt;
    return qint64(number);
}

std::optional<QString> asText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Through a one-element array, so the number reads exactly as JSON writes it.
        const QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
        // Strips the brackets: [2.5] has five bytes, so three bytes from index 1 leave 2.5.
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

} // namespace mebrix::rights::json
