/*
 * Builds one model entry from decoded JSON. An unusable name rejects the whole entry, while an
 * unusable size only leaves the size unset.
 */
#include "summary/llm_model.h"

#include <QJsonObject>
#include <cmath>

namespace mebrix::summary {

using namespace Qt::StringLiterals;

std::optional<LlmModel> LlmModel::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue name = object.value("name"_L1);
    // The name is kept untrimmed, as summaryModelValueIn() later looks for an exact match.
    if (!name.isString() || name.toString().isEmpty())
        return std::nullopt;
    LlmModel model { name.toString(), std::nullopt };
    const QJsonValue size = object.value("size"_L1);
    // A size sent as text, such as "4700", is ignored, and so is 1.5.
    if (size.isDouble()) {
        const double bytes = size.toDouble();
        // Fractions, zero and negatives are not sizes; 2^53 bounds what a double counts exactly.
        if (std::isfinite(bytes) && bytes >= 1.0 && bytes <= 9007199254740992.0 && std::floor(bytes) == bytes)
            model.sizeBytes = static_cast<qint64>(bytes);
    }
    return model;
}

} // namespace mebrix::summary
