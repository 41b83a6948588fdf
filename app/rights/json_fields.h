#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

// Small tolerant field readers shared by the rights, administration and project records.
namespace mebrix::rights::json {

// The value when it is a string, else none.
std::optional<QString> optionalString(const QJsonValue& value);
// The value when it is a string that is not empty, else none.
std::optional<QString> nonEmptyString(const QJsonValue& value);
// The trimmed value when it is a string that is not blank, else none.
std::optional<QString> trimmedText(const QJsonValue& value);
// The string elements of an array; anything else gives an empty list.
QStringList strings(const QJsonValue& value);
// A finite number truncated towards zero, when it fits an int; else none.
std::optional<int> truncatedInt(const QJsonValue& value);
// A finite number without a fractional part that fits a qint64; else none.
std::optional<qint64> wholeNumber(const QJsonValue& value);
// Any JSON value written as text: a string stays, numbers and booleans as JSON writes them,
// arrays and objects as compact JSON; null and undefined give none.
std::optional<QString> asText(const QJsonValue& value);

} // namespace mebrix::rights::json
