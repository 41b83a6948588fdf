/*
 * Turns the account's JSON catalog into a plain value, checking the type of each part it takes
 * over, and looks up text defaults in it.
 */
#include "settings/preference_catalog.h"

#include <QJsonArray>

namespace mebrix::settings {

using namespace Qt::StringLiterals;

std::optional<PreferenceCatalog> PreferenceCatalog::tryFrom(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // The "keys" array serves as proof of the expected shape; its content is not read.
    if (!object.value(u"keys"_s).isArray())
        return std::nullopt;

    PreferenceCatalog catalog;
    const QJsonValue choices = object.value(u"choices"_s);
    if (choices.isObject()) {
        const QJsonObject entries = choices.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            QStringList codes;
            if (it.value().isArray()) {
                for (const QJsonValue& element : it.value().toArray()) {
                    if (element.isString())
                        codes.append(element.toString());
                }
            }
            // An entry of the wrong type is kept with an empty list. For example ["dark", 3] gives
            // the one code "dark", while a bare "dark" gives no codes.
            catalog.choices.insert(it.key(), codes);
        }
    }
    const QJsonValue defaults = object.value(u"defaults"_s);
    if (defaults.isObject())
        catalog.defaults = defaults.toObject();
    return catalog;
}

std::optional<QString> PreferenceCatalog::defaultText(const QString& name) const
{
    // A missing name yields an undefined value, which is not a string either, so it ends in the
    // same empty result as a number or an object.
    const QJsonValue value = defaults.value(name);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace mebrix::settings
