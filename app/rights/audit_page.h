#pragma once

#include "rights/audit_entry.h"

#include <QJsonValue>
#include <QList>

namespace mebrix::rights {

// One page of the audit log and the number of entries in all.
struct AuditPage {
    QList<AuditEntry> entries;
    qint64 total = 0;

    // Entries from "entries" (failures dropped); "total" when it is a whole number, else 0.
    static AuditPage parse(const QJsonValue& value);
};

} // namespace mebrix::rights
