#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace mebrix::summary {

// One decision or task of a summary.
struct Insight {
    QString text; // trimmed, never blank
    // Zero-based indexes into the meeting's transcript fragments; callers check the range.
    QList<int> citations;
    QString assignee; // trimmed, empty when none
    QString due; // trimmed, empty when none

    // An object with a string "id" (not kept) and a non-blank "text".
    static std::optional<Insight> tryFrom(const QJsonValue& value);
    // A non-array gives an empty list; elements that fail are dropped.
    static QList<Insight> parseList(const QJsonValue& value);

    friend bool operator==(const Insight&, const Insight&) = default;
};

} // namespace mebrix::summary
