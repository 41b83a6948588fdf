#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace mebrix::rights {

// An account as the administration sees it.
struct AdminUser {
    QString id;
    QString username;
    std::optional<QString> displayName;
    std::optional<QString> avatar;
    bool active = true;
    QStringList groups;
    QStringList rights;

    // Needs string "id" and "username"; active unless "active" is exactly false.
    static std::optional<AdminUser> tryFrom(const QJsonValue& value);

    QString shownName() const;
    bool managesUsers() const;
    bool seesContent() const;
    bool combinesRoles() const { return managesUsers() && seesContent(); }
};

} // namespace mebrix::rights
