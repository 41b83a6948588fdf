#pragma once

#include <QString>
#include <array>

// The rights the client knows by name, with the account kind each one stands for.
namespace mebrix::rights {

inline const QString kManageUsers = QStringLiteral("users.manage");
inline const QString kCreateRecordings = QStringLiteral("recordings.create");
inline const QString kCreateProjects = QStringLiteral("projects.create");
inline const QString kReadOversight = QStringLiteral("oversight.read");

struct RightKind {
    const QString& right;
    QString kind; // "administrator", "mitarbeiter", "aufsicht"
    bool core; // a core right defines an account type
};

// In table order; account types are derived from the core rights in this order.
inline const std::array<RightKind, 4> kKnownRights { {
    { kManageUsers, QStringLiteral("administrator"), true },
    { kCreateRecordings, QStringLiteral("mitarbeiter"), true },
    { kCreateProjects, QStringLiteral("mitarbeiter"), false },
    { kReadOversight, QStringLiteral("aufsicht"), true },
} };

} // namespace mebrix::rights
