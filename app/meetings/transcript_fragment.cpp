/*
 * Turns stored transcript JSON into fragments and finds the one that belongs to a playback
 * position. Elements that do not qualify are dropped, so an index into the result can differ from
 * the index in the source array. fragmentStarts gives one start per fragment in list order, so an
 * index from segmentIndexAt addresses the fragment list as well.
 */
#include "meetings/transcript_fragment.h"

#include "meetings/json_numbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>

namespace mebrix::meetings {

using namespace Qt::StringLiterals;

std::optional<TranscriptFragment> TranscriptFragment::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue text = object.value("text"_L1);
    if (!text.isString())
        return std::nullopt;
    TranscriptFragment fragment;
    // Trimmed before the empty test, so a text of blanks alone is dropped too.
    fragment.text = text.toString().trimmed();
    if (fragment.text.isEmpty())
        return std::nullopt;
    const QJsonValue offset = object.value("offset_sec"_L1);
    // A missing, non-numeric or non-finite offset does not reject the fragment; the field stays
    // empty.
    if (offset.isDouble() && std::isfinite(offset.toDouble()))
        fragment.offsetSeconds = offset.toDouble();
    fragment.chunkIndex = truncatedInt(object.value("chunk_index"_L1));
    return fragment;
}

std::chrono::milliseconds TranscriptFragment::start() const
{
    if (!offsetSeconds)
        return std::chrono::milliseconds(0);
    // An offset the conversion gives no value for counts as zero, like a missing one.
    return secondsToMilliseconds(QJsonValue(*offsetSeconds)).value_or(std::chrono::milliseconds(0));
}

QList<TranscriptFragment> parseTranscriptSegments(const QJsonValue& body)
{
    // A JSON string may hold the array as text. The recursion ends after one round, as the text
    // overload passes on arrays only.
    if (body.isString())
        return parseTranscriptSegments(QByteArrayView(body.toString().toUtf8()));
    QList<TranscriptFragment> fragments;
    if (!body.isArray())
        return fragments;
    const QJsonArray array = body.toArray();
    fragments.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (auto fragment = TranscriptFragment::tryFrom(element))
            fragments.append(std::move(*fragment));
    }
    return fragments;
}

QList<TranscriptFragment> parseTranscriptSegments(QByteArrayView jsonText)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(jsonText.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    return parseTranscriptSegments(QJsonValue(document.array()));
}

int segmentIndexAt(const QList<std::chrono::milliseconds>& starts, std::chrono::milliseconds position)
{
    int found = -1;
    // Starts 0, 5000, 2000 ms at position 3000: index 0 is taken, 1 is too late, 2 replaces 0, so
    // the result is 2.
    for (int i = 0; i < starts.size(); ++i) {
        // Not sorted in general: the greatest start that is not after the position wins, and
        // among equal starts the later index.
        if (starts[i] <= position && (found < 0 || starts[i] >= starts[found]))
            found = i;
    }
    return found;
}

QList<std::chrono::milliseconds> fragmentStarts(const QList<TranscriptFragment>& fragments)
{
    QList<std::chrono::milliseconds> starts;
    starts.reserve(fragments.size());
    for (const TranscriptFragment& fragment : fragments)
        starts.append(fragment.start());
    return starts;
}

} // namespace mebrix::meetings
