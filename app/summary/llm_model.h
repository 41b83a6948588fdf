#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::summary {

// One language model the appliance offers for summaries.
struct LlmModel {
    QString name; // never empty
    std::optional<qint64> sizeBytes; // a whole number of at least 1, else none

    // From an object with "name" and "size"; none without a non-empty name.
    static std::optional<LlmModel> tryFrom(const QJsonValue& value);

    friend bool operator==(const LlmModel&, const LlmModel&) = default;
};

} // namespace mebrix::summary
