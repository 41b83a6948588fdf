/*
 * Turns the appliance's artifact records into MeetingArtifact values and answers questions about
 * them. parseArtifacts runs tryFrom over a list, latestOfType picks one record from the result,
 * and downloadPathFor builds the path under which its file is fetched.
 */
#include "meetings/meeting_artifact.h"

#include "meetings/json_numbers.h"
#include "meetings/parse_list.h"
#include "meetings/sessions_paths.h"

namespace mebrix::meetings {

using namespace Qt::StringLiterals;

std::optional<MeetingArtifact> MeetingArtifact::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value("id"_L1);
    const QJsonValue type = object.value("type"_L1);
    if (!id.isString() || id.toString().isEmpty() || !type.isString() || type.toString().isEmpty())
        return std::nullopt;
    MeetingArtifact artifact;
    artifact.id = id.toString();
    artifact.type = type.toString();
    // A version that yields no integer counts as 1, so the record is kept and still competes in
    // latestOfType.
    artifact.version = truncatedInt(object.value("version"_L1)).value_or(1);
    const QJsonValue metadata = object.value("metadata"_L1);
    if (metadata.isObject())
        artifact.metadata = metadata.toObject();
    return artifact;
}

std::optional<std::chrono::milliseconds> MeetingArtifact::duration() const
{
    const QJsonValue seconds = metadata.value("duration"_L1);
    // The negated comparison turns away NaN as well as zero and negative lengths.
    if (!seconds.isDouble() || !(seconds.toDouble() > 0.0))
        return std::nullopt;
    return secondsToMilliseconds(seconds);
}

QList<MeetingArtifact> parseArtifacts(const QJsonValue& decoded)
{
    return parseList<MeetingArtifact>(decoded, u"artifacts", &MeetingArtifact::tryFrom);
}

std::optional<MeetingArtifact> latestOfType(const QList<MeetingArtifact>& artifacts, QStringView type)
{
    const MeetingArtifact* best = nullptr;
    for (const MeetingArtifact& artifact : artifacts) {
        // The strict comparison keeps the earlier of two equals: with versions 2, 3, 3 the second
        // entry is returned. The pointer refers into the caller's list, and the copy is made only
        // on return.
        if (artifact.type == type && (!best || artifact.version > best->version))
            best = &artifact;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

QString downloadPathFor(QStringView meetingId, QStringView artifactId)
{
    return sessionPath(meetingId) + u"/artifacts/"_s + QString::fromLatin1(transport::pathSegment(artifactId))
        + u"/download"_s;
}

} // namespace mebrix::meetings
