#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringView>
#include <optional>

namespace mebrix::meetings {

// The records in the array under `key` of a JSON object; elements the conversion rejects are
// dropped. Anything other than an object holding an array there gives an empty list.
template <typename T, typename Convert>
QList<T> parseList(const QJsonValue& decoded, QStringView key, Convert convert)
{
    QList<T> out;
    if (!decoded.isObject())
        return out;
    const QJsonValue list = decoded.toObject().value(key);
    if (!list.isArray())
        return out;
    const QJsonArray array = list.toArray();
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        std::optional<T> record = convert(element);
        if (record)
            out.append(std::move(*record));
    }
    return out;
}

} // namespace mebrix::meetings
