#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::rights {

// An account that may see all content.
struct OversightHolder {
    QString username;

    // Needs a string "username" and a string "id" (the id is not kept).
    static std::optional<OversightHolder> tryFrom(const QJsonValue& value);

    friend bool operator==(const OversightHolder&, const OversightHolder&) = default;
};

} // namespace mebrix::rights
