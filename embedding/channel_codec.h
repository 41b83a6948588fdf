#pragma once

#include <QString>
#include <QVariant>

namespace mebrix::embedding {

// The values a channel carries, as QVariants: null (an invalid QVariant), bool, int (int32),
// qint64, double, QString (sent as UTF-8), QByteArray, QList<qint64>, QVariantList and
// QVariantMap, nested freely up to kMaxChannelValueDepth. Anything else (QStringList, uint, float,
// QVariantHash, QDateTime, …) would not survive a real codec, so it is refused instead of passed on.
inline constexpr int kMaxChannelValueDepth = 64;

// Empty when `value` is made only of channel types; otherwise a German description of the first
// part that is not, with its place in the value (e.g. "Typ QStringList bei [2].files").
QString channelValueError(const QVariant& value);

inline bool isChannelValue(const QVariant& value)
{
    return channelValueError(value).isEmpty();
}

} // namespace mebrix::embedding
