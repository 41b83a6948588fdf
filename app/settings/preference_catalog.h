#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

namespace mebrix::settings {

// What the device allows for the signed-in account's personal settings: per personal name the
// allowed codes, and account defaults. Read from the account's "preference_catalog".
struct PreferenceCatalog {
    QHash<QString, QStringList> choices;
    QJsonObject defaults;

    // None unless `json` is an object with a "keys" array. Tolerant otherwise: a "choices" entry
    // that is not an array allows nothing, non-text elements are skipped, a "defaults" that is
    // not an object counts as empty. "free_text" is not used.
    static std::optional<PreferenceCatalog> tryFrom(const QJsonValue& json);

    // The account default for `name` when it is a text.
    std::optional<QString> defaultText(const QString& name) const;

    friend bool operator==(const PreferenceCatalog&, const PreferenceCatalog&) = default;
};

} // namespace mebrix::settings
