/*
 * Normalises a time stamp's text until Qt can parse it, then settles its zone and converts it to
 * local time.
 */
#include "meetings/server_time.h"

#include <QRegularExpression>

namespace mebrix::meetings {

using namespace Qt::StringLiterals;

namespace {

bool hasZone(const QString& text)
{
    // The sign is required, so the closing "10:00" of a zoneless time is not taken for an offset.
    static const QRegularExpression offset(u"[+-]\\d{2}:?\\d{2}$"_s);
    return text.endsWith(u'Z') || text.endsWith(u'z') || offset.match(text).hasMatch();
}

// Qt reads at most milliseconds reliably; the appliance may send microseconds.
QString withMillisecondsAtMost(const QString& text)
{
    // The search starts at 19, the length of "2024-05-01T10:00:00", where a fraction would begin.
    const qsizetype dot = text.indexOf(u'.', 19);
    if (dot < 0)
        return text;
    qsizetype end = dot + 1;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    if (end - dot - 1 <= 3)
        return text;
    // Only surplus digits go; the zone behind them stays: ".123456+02:00" becomes ".123+02:00".
    return text.left(dot + 4) + text.mid(end);
}

} // namespace

std::optional<QDateTime> parseServerTime(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString().trimmed();
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    // "2024-05-01 10:00:00" is an ISO-8601 variant some servers write.
    if (text.size() > 10 && text.at(10) == u' ')
        text[10] = u'T';
    text = withMillisecondsAtMost(text);
    const bool zoned = hasZone(text);
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Qt takes a zoneless text as local time, so the same date and clock time are set again as
    // UTC.
    if (!zoned)
        parsed = QDateTime(parsed.date(), parsed.time(), Qt::UTC);
    return parsed.toLocalTime();
}

} // namespace mebrix::meetings
