#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// Small readers shared by the trust record decoders.
namespace mebrix::trust::detail {

// A string value that is not empty, else none.
inline std::optional<QString> nonEmptyString(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

// The text as a JSON value; undefined when it is not JSON.
inline QJsonValue parseJson(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QJsonValue(QJsonValue::Undefined);
    return document.object();
}

} // namespace mebrix::trust::detail
