#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace mebrix::rights {

// A project as the administration sees it: who leads it and whether it needs a lead.
struct AdminProject {
    QString id;
    QString name;
    int memberCount = 0;
    QStringList leads;
    bool needsLead = true;

    // Needs string "id" and "name". "needs_lead" when it is a boolean, else whether
    // "active_leads" is empty or missing.
    static std::optional<AdminProject> tryFrom(const QJsonValue& value);
};

} // namespace mebrix::rights
