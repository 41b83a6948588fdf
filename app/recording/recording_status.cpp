/*
 * Turns the text of one status event into a RecordingStatus, keeping what can be read and passing
 * over the rest, and builds the text key that tells transcript fragments apart.
 */
#include "recording/recording_status.h"

#include "transport/json_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

using namespace Qt::StringLiterals;

namespace mebrix::recording {

std::optional<RecordingStatus> RecordingStatus::tryFrom(const QString& json)
{
    const auto decoded = transport::decodeJsonText(json);
    if (!decoded || !decoded->isObject())
        return std::nullopt;
    const QJsonObject object = decoded->toObject();
    RecordingStatus status;
    const QJsonValue duration = object.value(u"duration"_s);
    // The duration arrives in seconds and is rounded to whole milliseconds: 12.3456 becomes 12346.
    // A missing or non-numeric value leaves the duration unset without rejecting the status.
    if (duration.isDouble() && std::isfinite(duration.toDouble()))
        status.duration = std::chrono::milliseconds(std::llround(duration.toDouble() * 1000.0));
    const QJsonValue fragments = object.value(u"transcript_fragments"_s);
    if (fragments.isArray()) {
        for (const QJsonValue& element : fragments.toArray()) {
            // An element that does not parse is skipped, so one bad fragment does not cost the
            // others.
            if (auto fragment = meetings::TranscriptFragment::tryFrom(element))
                status.fragments.append(std::move(*fragment));
        }
    }
    return status;
}

QString fragmentKey(const meetings::TranscriptFragment& fragment)
{
    QString offset
        = QString::number(fragment.offsetSeconds.value_or(-1.0), 'g', QLocale::FloatingPointShortest);
    // A whole number prints without a point, so 12 becomes "12.0" and an absent offset "-1.0",
    // while "1e+20" stays as it is.
    if (!offset.contains(u'.') && !offset.contains(u'e') && !offset.contains(u"inf"_s)
        && !offset.contains(u"nan"_s))
        offset += u".0"_s;
    return QString::number(fragment.chunkIndex.value_or(-1)) + u'|' + offset + u'|' + fragment.text;
}

} // namespace mebrix::recording
