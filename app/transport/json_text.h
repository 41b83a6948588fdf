#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::transport {

// Decodes any JSON text (object, array, string, number, true, false, null); none when invalid.
std::optional<QJsonValue> decodeJsonText(const QString& text);
std::optional<QJsonValue> decodeJsonText(const QByteArray& utf8);

// Strict UTF-8: none when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);

// The appliance may write NaN and Infinity as bare words: outside strings, "-Infinity", "Infinity"
// and "NaN" become null; strings (with their escapes) are copied untouched.
QString repairBareNonNumbers(const QString& text);

} // namespace mebrix::transport
