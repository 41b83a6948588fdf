#pragma once

#include "meetings/meeting.h"

#include <optional>

namespace mebrix::meetings {

// Which meeting actions the viewer may take. All three follow one rule today.
struct MeetingPermissions {
    bool mayAssignProject = false; // move into a project
    bool mayDetach = false; // remove from its project
    bool mayDelete = false;

    // viewerUserId: the signed-in user's id when known. projectRight: whether the viewer may
    // manage the meeting's project; none while unknown (counts as allowed).
    static MeetingPermissions of(
        const std::optional<QString>& viewerUserId, const Meeting& meeting, std::optional<bool> projectRight);

    friend bool operator==(const MeetingPermissions&, const MeetingPermissions&) = default;
};

} // namespace mebrix::meetings
