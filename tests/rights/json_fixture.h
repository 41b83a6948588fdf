#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace mebrix::testing {

// JSON fixtures written with single quotes (readable inside C++ strings): "{'a': 1}".
inline QJsonValue js(const char* text)
{
    QByteArray json(text);
    json.replace('\'', '"');
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    Q_ASSERT_X(error.error == QJsonParseError::NoError, "js", text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace mebrix::testing
