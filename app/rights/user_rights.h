#pragma once

#include "rights/profile.h"
#include "settings/preference_catalog.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace mebrix::rights {

// The signed-in account with its rights checks, read once after sign-in from "/api/v1/auth/me".
// The empty record (no user name, no rights) stands for "not known".
struct UserRights {
    QString username;
    std::optional<int> passwordMinLength;
    std::optional<QString> id;
    std::optional<QString> displayName;
    std::optional<QString> avatar;
    QStringList avatarChoices;
    std::optional<settings::PreferenceCatalog> preferenceCatalog;
    std::optional<QJsonObject> preferences;
    QStringList accountTypes;
    QStringList groups;
    QStringList rights;

    // The empty record unless "username" is a non-empty string.
    static UserRights fromMe(const QJsonValue& answer);

    bool isEmpty() const { return username.isEmpty(); }
    bool may(const QString& right) const { return rights.contains(right); }
    bool mayManageUsers() const;
    bool mayRecord() const;
    bool mayCreateProjects() const;
    bool hasOversight() const;
    bool hasContentAccess() const { return mayRecord() || hasOversight(); }
    bool isPureAdministrator() const { return mayManageUsers() && !hasContentAccess(); }
    // The trimmed display name when it is not blank, else the user name.
    QString shownName() const;

    // A copy with the profile's presentation and preferences; identity and rights stay.
    UserRights withProfile(const Profile& profile) const;

    // The account kinds of the core rights held, in table order, each once.
    static QStringList accountTypesOf(const QStringList& rights);
};

} // namespace mebrix::rights
