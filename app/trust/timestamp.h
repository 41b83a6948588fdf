#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

// Date-times in stored records: ISO 8601 in UTC with milliseconds, extended to microseconds when
// those are not zero, and a trailing "Z".
//
//   formatTimestamp(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))   // "1970-01-01T00:00:00.000Z"
//   formatTimestampMicros(1'500)                                  // "1970-01-01T00:00:00.001500Z"
//   parseTimestamp(u"2024-05-01T12:00:00+02:00")                  // 10:00 UTC
//
// Reading is lenient in form (date only, space or "T", basic or extended notation, any number of
// fraction digits, "Z", an offset, or none for local time) and strict in values: a month 13 or a
// minute 60 gives none.
namespace mebrix::trust {

QString formatTimestampMicros(qint64 microsSinceEpoch);
QString formatTimestamp(const QDateTime& dateTime);

// Microseconds since the epoch; digits past the sixth of the fraction are cut off.
std::optional<qint64> parseTimestampMicros(QStringView text);
// In UTC, cut to milliseconds (QDateTime's precision).
std::optional<QDateTime> parseTimestamp(QStringView text);

} // namespace mebrix::trust
