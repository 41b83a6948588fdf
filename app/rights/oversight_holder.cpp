/*
 * Reads one oversight holder from JSON; a value that is not an object acts as an empty one and so
 * gives none.
 */
#include "rights/oversight_holder.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace mebrix::rights {

std::optional<OversightHolder> OversightHolder::tryFrom(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue username = object.value(u"username"_s);
    if (!username.isString() || !object.value(u"id"_s).isString())
        return std::nullopt;
    return OversightHolder { username.toString() };
}

} // namespace mebrix::rights
