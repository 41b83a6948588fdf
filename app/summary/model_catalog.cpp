/*
 * Turns the decoded model list into a catalogue, field by field, so that one malformed field does
 * not spoil the others. Entries that LlmModel rejects are skipped and the order of the rest is
 * kept.
 */
#include "summary/model_catalog.h"

#include <QJsonArray>
#include <QJsonObject>

namespace mebrix::summary {

using namespace Qt::StringLiterals;

static std::optional<QString> nonEmptyString(const QJsonValue& value)
{
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return std::nullopt;
}

ModelCatalog ModelCatalog::parse(const QJsonValue& decoded)
{
    ModelCatalog catalog;
    if (!decoded.isObject())
        return catalog;
    const QJsonObject object = decoded.toObject();
    const QJsonValue models = object.value("models"_L1);
    if (models.isArray()) {
        const QJsonArray array = models.toArray();
        catalog.models.reserve(array.size());
        for (const QJsonValue& element : array) {
            if (auto model = LlmModel::tryFrom(element))
                catalog.models.append(std::move(*model));
        }
    }
    catalog.defaultModel = nonEmptyString(object.value("default"_L1));
    const QJsonValue reachable = object.value("endpoint_reachable"_L1);
    // Without a boolean flag, reachability is inferred from the list: one usable model gives true,
    // none gives false. The models must therefore be read first.
    catalog.reachable = reachable.isBool() ? reachable.toBool() : !catalog.models.isEmpty();
    // An empty text counts as absent, as for the default model, so holders need no second check.
    catalog.detail = nonEmptyString(object.value("detail"_L1));
    return catalog;
}

} // namespace mebrix::summary
