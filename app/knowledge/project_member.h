#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::knowledge {

// A member of a project: a lead (who manages the project) or a plain member.
struct ProjectMember {
    static constexpr QStringView kLead = u"lead";
    static constexpr QStringView kMember = u"member";

    QString id; // "id" written as text
    QString role; // "manager" reads as "lead"; a missing role is "member"
    QString username;
    std::optional<QString> displayName;
    std::optional<QString> avatar;

    // Needs "id" (any non-null value) and a string "username".
    static std::optional<ProjectMember> tryFrom(const QJsonValue& value);

    bool isLead() const { return role == kLead; }
    // The trimmed display name when not blank, else the user name.
    QString shownName() const;

    friend bool operator==(const ProjectMember&, const ProjectMember&) = default;
};

} // namespace mebrix::knowledge
