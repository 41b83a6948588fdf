#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace mebrix::rights {

// A role (the device calls it a group) with the rights it grants.
struct AdminGroup {
    QString id;
    QString name;
    QStringList rights;
    QStringList protectedRights;
    bool deletable = true;

    // Needs string "id" and "name"; deletable unless "deletable" is exactly false.
    static std::optional<AdminGroup> tryFrom(const QJsonValue& value);
};

// How a role's name is shown: the built-in "admin" and "user" capitalised, others unchanged.
QString roleDisplayName(const QString& name);

} // namespace mebrix::rights
