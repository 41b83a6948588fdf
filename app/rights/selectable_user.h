#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::rights {

// A person that can be picked for a share or a project.
struct SelectableUser {
    QString username;
    std::optional<QString> displayName;
    std::optional<QString> avatar;

    // Needs a string "username" and a string "id" (the id is not kept).
    static std::optional<SelectableUser> tryFrom(const QJsonValue& value);

    friend bool operator==(const SelectableUser&, const SelectableUser&) = default;
};

} // namespace mebrix::rights
