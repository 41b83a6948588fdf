#pragma once

#include "knowledge/project_member.h"
#include "rights/oversight_holder.h"
#include "rights/user_rights.h"

#include <QJsonValue>
#include <QList>

namespace mebrix::knowledge {

// The members of a project and the accounts that oversee all content; what the screens ask to
// decide what the signed-in user may do with the project.
struct ProjectMembership {
    QList<ProjectMember> members;
    QList<rights::OversightHolder> oversight;

    // "members" and "oversight" arrays (failures dropped); a non-object gives two empty lists.
    static ProjectMembership parse(const QJsonValue& value);

    // Some member has the user's user name (exact).
    bool includes(const rights::UserRights& user) const;
    // Some lead has the user's user name (exact).
    bool mayManage(const rights::UserRights& user) const;
    int leadCount() const;
};

} // namespace mebrix::knowledge
