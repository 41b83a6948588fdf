/*
 * Parses a project's member and oversight lists and answers what a user may do from the members
 * alone; the oversight list plays no part in these checks.
 */
#include "knowledge/project_membership.h"

#include "meetings/parse_list.h"

#include <algorithm>

namespace mebrix::knowledge {

ProjectMembership ProjectMembership::parse(const QJsonValue& value)
{
    return { meetings::parseList<ProjectMember>(value, u"members", &ProjectMember::tryFrom),
        meetings::parseList<rights::OversightHolder>(
            value, u"oversight", &rights::OversightHolder::tryFrom) };
}

bool ProjectMembership::includes(const rights::UserRights& user) const
{
    // The empty record is nobody, even when the device lists a member without a name.
    return !user.isEmpty() && std::any_of(members.begin(), members.end(), [&](const ProjectMember& member) {
        return member.username == user.username;
    });
}

bool ProjectMembership::mayManage(const rights::UserRights& user) const
{
    // As in includes, the empty record is turned away first, so a nameless lead cannot match it.
    // Role and name must match in the same entry.
    return !user.isEmpty() && std::any_of(members.begin(), members.end(), [&](const ProjectMember& member) {
        return member.isLead() && member.username == user.username;
    });
}

int ProjectMembership::leadCount() const
{
    return int(std::count_if(
        members.begin(), members.end(), [](const ProjectMember& member) { return member.isLead(); }));
}

} // namespace mebrix::knowledge
