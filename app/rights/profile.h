#pragma once

#include "settings/preference_catalog.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace mebrix::rights {

// The answer of a profile update: the account's own presentation and personal preferences.
struct Profile {
    QString username;
    std::optional<QString> id;
    std::optional<QString> displayName;
    std::optional<QString> avatar;
    QStringList avatarChoices;
    std::optional<QJsonObject> preferences;
    std::optional<settings::PreferenceCatalog> preferenceCatalog;

    // None unless "username" is a non-empty string.
    static std::optional<Profile> tryFrom(const QJsonValue& value);
};

// The entries of a preferences object ("preferences"), or none when it is not an object.
std::optional<QJsonObject> preferencesFrom(const QJsonValue& value);

} // namespace mebrix::rights
