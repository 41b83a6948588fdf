#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

// Small tolerant readers shared by the summary records.
namespace mebrix::summary::json {

// The trimmed value when it is a string that is not blank, else none.
std::optional<QString> text(const QJsonValue& value);
// The trimmed value when it is a string, else empty.
QString trimmedOrEmpty(const QJsonValue& value);

} // namespace mebrix::summary::json
