#include "meetings/meeting_permissions.h"

namespace mebrix::meetings {

MeetingPermissions MeetingPermissions::of(
    const std::optional<QString>& viewerUserId, const Meeting& meeting, std::optional<bool> projectRight)
{
    const auto allowed = [](bool value) { return MeetingPermissions { value, value, value }; };
    // Nothing to compare against: the appliance decides and refuses with 403 if need be.
    if (!viewerUserId || !meeting.ownerId)
        return allowed(true);
    if (*viewerUserId == *meeting.ownerId)
        return allowed(true);
    if (!meeting.projectId)
        return allowed(false);
    return allowed(projectRight.value_or(true));
}

} // namespace mebrix::meetings
