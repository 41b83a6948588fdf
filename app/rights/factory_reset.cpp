/*
 * Reads the counts of a factory reset answer, sums them and compares the typed confirmation word.
 * The reader tries three places in the answer and keeps the first that yields a count; the flag
 * about accounts comes from the caller, not from the answer.
 */
#include "rights/factory_reset.h"

#include "rights/json_fields.h"

#include <QJsonObject>
#include <limits>

using namespace Qt::StringLiterals;

namespace mebrix::rights {

namespace {

QList<std::pair<QString, qint64>> countsIn(const QJsonValue& value)
{
    QList<std::pair<QString, qint64>> counts;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (const std::optional<qint64> count = json::wholeNumber(it.value()))
            counts.append({ it.key(), *count });
    }
    return counts;
}

} // namespace

qint64 FactoryResetResult::total() const
{
    qint64 sum = 0;
    // Overflow needs sum and count of the same sign, so the sign of count tells which limit was
    // passed. The early return leaves later entries out of the result.
    for (const auto& [category, count] : deleted) {
        // Saturate: a device's counts never come near this, a broken answer must not overflow.
        if (__builtin_add_overflow(sum, count, &sum))
            return count > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return sum;
}

FactoryResetResult parseFactoryReset(const QJsonValue& answer, bool accountsDeleted)
{
    FactoryResetResult result;
    result.accountsDeleted = accountsDeleted;
    const QJsonObject object = answer.toObject();
    result.deleted = countsIn(object.value(u"deleted_rows"_s));
    // The list decides, not its sum: {"files": 0} is one entry and stops the search, while {}
    // moves on to the next place.
    if (result.deleted.isEmpty())
        result.deleted = countsIn(object.value(u"deleted"_s));
    if (result.deleted.isEmpty())
        result.deleted = countsIn(object);
    return result;
}

bool factoryResetWordMatches(const QString& typed, const QString& expected)
{
    const QString word = typed.trimmed().toUpper();
    // Without the empty check, a blank typed word would equal a blank expected one and confirm.
    return !word.isEmpty() && word == expected.trimmed().toUpper();
}

} // namespace mebrix::rights
