/*
 * Reads JSON strings with outer whitespace removed; a value of another type gives none or an empty
 * string, not an error or a converted text.
 */
#include "summary/json_text.h"

namespace mebrix::summary::json {

std::optional<QString> text(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    QString trimmed = value.toString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString trimmedOrEmpty(const QJsonValue& value)
{
    return value.isString() ? value.toString().trimmed() : QString();
}

} // namespace mebrix::summary::json
