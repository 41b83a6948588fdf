/*
 * Derives what the shell shows about its current place from the area and the detail open over it:
 * a key, the marked sidebar entry, the back label and the area's name. The results depend on the
 * arguments and, for labels, on the active language; no state is kept here. A meeting's sibling
 * source matters most, because a meeting opened from a project counts as part of the projects
 * whatever area lies beneath.
 */
#include "screens/shell/shell_navigation.h"

#include "l10n/l.h"

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

QString MeetingDetailTarget::key() const
{
    // The origin is part of the key, so one meeting opened from two places counts as two details:
    // id 7 gives "meeting:7:p" from project p and "meeting:7:" from all meetings.
    const knowledge::Project* project = fromProject();
    return u"meeting:"_s + meeting.id + u':' + (project ? project->id : QString());
}

// The pointer leads into this target's own variant, so it must not be used after the target is
// gone or its siblings are reassigned.
const knowledge::Project* MeetingDetailTarget::fromProject() const
{
    if (const auto* source = std::get_if<ProjectMeetingSiblings>(&siblings))
        return &source->project;
    return nullptr;
}

QString detailKey(const ShellDetail& detail)
{
    if (const auto* meeting = std::get_if<MeetingDetailTarget>(&detail))
        return meeting->key();
    if (const auto* project = std::get_if<ProjectDetailTarget>(&detail))
        return project->key();
    return {};
}

std::optional<QString> openMeetingId(const ShellDetail& detail)
{
    if (const auto* meeting = std::get_if<MeetingDetailTarget>(&detail))
        return meeting->meeting.id;
    return std::nullopt;
}

std::optional<SidebarSection> selectedSection(ShellArea area, const ShellDetail& detail)
{
    if (!hasDetail(detail)) {
        if (area == ShellArea::overview)
            return SidebarSection::overview;
        if (area == ShellArea::projects)
            return SidebarSection::projects;
        return std::nullopt;
    }
    if (std::holds_alternative<ProjectDetailTarget>(detail))
        return SidebarSection::projects;
    if (const auto* meeting = std::get_if<MeetingDetailTarget>(&detail); meeting && meeting->fromProject())
        return SidebarSection::projects;
    // A meeting opened from all meetings marks no entry, even over the overview.
    return std::nullopt;
}

QString backTargetLabel(ShellArea area, const ShellDetail& detail)
{
    if (const auto* meeting = std::get_if<MeetingDetailTarget>(&detail)) {
        if (const knowledge::Project* project = meeting->fromProject()) {
            // A name made only of blanks falls back to the general projects label.
            const QString name = project->name.trimmed();
            if (!name.isEmpty())
                return L::pick(u"Zurück zu "_s, u"Back to "_s) + name;
            return L::pick(u"Zurück zu den Projekten"_s, u"Back to projects"_s);
        }
    }
    // A project detail also gets here, so its label names the area it lies over.
    switch (area) {
    case ShellArea::overview:
        return L::pick(u"Zurück zur Übersicht"_s, u"Back to overview"_s);
    case ShellArea::meetings:
        return L::pick(u"Zurück zu den Aufnahmen"_s, u"Back to recordings"_s);
    case ShellArea::projects:
        return L::pick(u"Zurück zu den Projekten"_s, u"Back to projects"_s);
    case ShellArea::admin:
    case ShellArea::settings:
        break;
    }
    return L::pick(u"Zurück zu den Einstellungen"_s, u"Back to settings"_s);
}

QString areaName(ShellArea area)
{
    switch (area) {
    case ShellArea::overview:
        return u"overview"_s;
    case ShellArea::meetings:
        return u"meetings"_s;
    case ShellArea::projects:
        return u"projects"_s;
    case ShellArea::admin:
        return u"admin"_s;
    case ShellArea::settings:
        break;
    }
    return u"settings"_s;
}

} // namespace mebrix::screens
