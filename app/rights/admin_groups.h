#pragma once

#include "rights/admin_group.h"

#include <QJsonValue>
#include <QList>
#include <QStringList>

namespace mebrix::rights {

// The roles and the rights an administrator may assign.
struct AdminGroups {
    QList<AdminGroup> groups;
    QStringList assignableRights;

    // A non-object gives no roles and no rights.
    static AdminGroups parse(const QJsonValue& value);

    // The assignable rights, with "oversight.read" added when missing.
    QStringList allKnownRights() const;
};

} // namespace mebrix::rights
