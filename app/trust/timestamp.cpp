/*
 * Converts between points in time and ISO 8601 style text, with microseconds since the Unix epoch
 * as the common integer form. Writing splits that count into day, time of day and fraction, always
 * in UTC. Reading matches one pattern, checks the ranges and takes the zone offset out again. The
 * QDateTime functions wrap both directions and carry whole milliseconds.
 */
#include "trust/timestamp.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace mebrix::trust {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 microsPerSecond = 1'000'000;
constexpr qint64 secondsPerDay = 86'400;
constexpr qint64 julianDayOfEpoch = 2'440'588;

// Rounds towards negative infinity, where plain division rounds towards zero. Times before 1970
// need this to keep their remainders non-negative: floorDiv(-1, 1000000) is -1, which leaves
// 999999 microseconds.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

QString padded(qint64 value, int width)
{
    return u"%1"_s.arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

// For -1 the steps give second -1 with 999999 microseconds, then day -1 with second 86399 of that
// day, so the text is 1969-12-31T23:59:59.999999Z.
QString formatTimestampMicros(qint64 microsSinceEpoch)
{
    const qint64 seconds = floorDiv(microsSinceEpoch, microsPerSecond);
    const qint64 micros = microsSinceEpoch - seconds * microsPerSecond;
    const qint64 days = floorDiv(seconds, secondsPerDay);
    const qint64 secondOfDay = seconds - days * secondsPerDay;
    const QDate date = QDate::fromJulianDay(days + julianDayOfEpoch);

    const int year = date.year();
    QString text = year < 0 ? u"-"_s + padded(-qint64(year), 4) : padded(year, 4);
    text += u'-' + padded(date.month(), 2) + u'-' + padded(date.day(), 2) + u'T'
        + padded(secondOfDay / 3600, 2) + u':' + padded(secondOfDay / 60 % 60, 2) + u':'
        + padded(secondOfDay % 60, 2) + u'.' + padded(micros / 1000, 3);
    // The last three digits appear only when they are not all zero; text from formatTimestamp
    // therefore has exactly three decimals.
    if (micros % 1000 != 0)
        text += padded(micros % 1000, 3);
    text += u'Z';
    return text;
}

QString formatTimestamp(const QDateTime& dateTime)
{
    return formatTimestampMicros(dateTime.toMSecsSinceEpoch() * 1000);
}

std::optional<qint64> parseTimestampMicros(QStringView text)
{
    // Separators and the time are optional, and a zone can follow only a time. Group 7 is the
    // fraction, 8 the whole zone, 9 its sign, 10 and 11 its hours and minutes; changing the groups
    // means changing the numbers below.
    static const QRegularExpression pattern(
        uR"(^([0-9]{4})-?([0-9][0-9])-?([0-9][0-9]))"
        uR"((?:[Tt ]([0-9][0-9])(?::?([0-9][0-9])(?::?([0-9][0-9])(?:[.,]([0-9]+))?)?)?)"
        uR"(( ?[Zz]| ?([+-])([0-9][0-9])(?::?([0-9][0-9]))?)?)?\z)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    // A group that took no part in the match is empty and converts to 0, so a bare date means
    // midnight.
    const auto number = [&match](int group) { return match.capturedView(group).toInt(); };
    const int year = number(1);
    const QDate date(year, number(2), number(3));
    const int hour = number(4);
    const int minute = number(5);
    const int second = number(6);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    // Padded on the right to six digits, so "5" becomes 500000 microseconds; further digits are
    // cut off, not rounded.
    QString fraction = match.captured(7).left(6);
    while (fraction.size() < 6)
        fraction += u'0';
    const qint64 micros = fraction.toLongLong();

    if (match.capturedView(8).isEmpty()) {
        // No zone given: local time, as the writer's clock saw it.
        const QDateTime local(date, QTime(hour, minute, second), Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return local.toMSecsSinceEpoch() * 1000 + micros;
    }

    qint64 offsetSeconds = 0;
    if (!match.capturedView(9).isEmpty()) {
        const int offsetHours = number(10);
        const int offsetMinutes = number(11);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (match.capturedView(9) == u"-" ? -1 : 1);
    }
    const qint64 days = date.toJulianDay() - julianDayOfEpoch;
    // Local time minus offset gives UTC: 12:00 at +02:00 subtracts 7200 seconds and yields 10:00.
    const qint64 seconds = days * secondsPerDay + hour * 3600 + minute * 60 + second - offsetSeconds;
    return seconds * microsPerSecond + micros;
}

std::optional<QDateTime> parseTimestamp(QStringView text)
{
    const std::optional<qint64> micros = parseTimestampMicros(text);
    if (!micros)
        return std::nullopt;
    // Floored so that times before 1970 also round to the earlier millisecond: -1 microsecond
    // becomes -1 millisecond, not 0.
    return QDateTime::fromMSecsSinceEpoch(floorDiv(*micros, 1000), Qt::UTC);
}

} // namespace mebrix::trust
