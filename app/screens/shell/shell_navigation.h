#pragma once

#include "knowledge/project.h"
#include "meetings/meeting.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <variant>

namespace mebrix::screens {

// The shell's areas, in the order they are stacked.
enum class ShellArea { overview, meetings, projects, admin, settings };
inline constexpr std::array allShellAreas { ShellArea::overview, ShellArea::meetings, ShellArea::projects,
    ShellArea::admin, ShellArea::settings };

// The two navigation entries of the sidebar.
enum class SidebarSection { overview, projects };

// Where a meeting detail was opened from: all meetings, or one project's meetings.
struct AllMeetingSiblings {
    friend bool operator==(const AllMeetingSiblings&, const AllMeetingSiblings&) = default;
};
struct ProjectMeetingSiblings {
    knowledge::Project project;
    friend bool operator==(const ProjectMeetingSiblings&, const ProjectMeetingSiblings&) = default;
};
using MeetingSiblingSource = std::variant<AllMeetingSiblings, ProjectMeetingSiblings>;

struct MeetingDetailTarget {
    meetings::Meeting meeting;
    MeetingSiblingSource siblings;
    bool expectProcessing = false;

    // "meeting:" + meeting id + ":" + the sibling project's id (empty without one).
    QString key() const;
    // The project it was opened from, if any.
    const knowledge::Project* fromProject() const;
    friend bool operator==(const MeetingDetailTarget&, const MeetingDetailTarget&) = default;
};

struct ProjectDetailTarget {
    knowledge::Project project;

    // "project:" + project id.
    QString key() const { return QStringLiteral("project:") + project.id; }
    friend bool operator==(const ProjectDetailTarget&, const ProjectDetailTarget&) = default;
};

// What is open over the area: nothing most of the time, a meeting or a project.
using ShellDetail = std::variant<std::monostate, MeetingDetailTarget, ProjectDetailTarget>;

inline bool hasDetail(const ShellDetail& detail)
{
    return !std::holds_alternative<std::monostate>(detail);
}
// The detail's key, or empty when none is open.
QString detailKey(const ShellDetail& detail);
// The id of the meeting open in the detail, or none.
std::optional<QString> openMeetingId(const ShellDetail& detail);

// The sidebar entry shown as selected, if any.
std::optional<SidebarSection> selectedSection(ShellArea area, const ShellDetail& detail);

// The label of a detail's back link (in the active language).
QString backTargetLabel(ShellArea area, const ShellDetail& detail);

// "overview", "meetings", "projects", "admin", "settings"
QString areaName(ShellArea area);

} // namespace mebrix::screens
