#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace mebrix::meetings {

// A file the appliance keeps for a meeting ("transcript", "audio", …).
struct MeetingArtifact {
    QString id;
    QString type;
    int version = 1;
    QJsonObject metadata;

    static std::optional<MeetingArtifact> tryFrom(const QJsonValue& value);

    // The metadata "duration" (seconds) when positive, in whole milliseconds.
    std::optional<std::chrono::milliseconds> duration() const;

    friend bool operator==(const MeetingArtifact&, const MeetingArtifact&) = default;
};

inline constexpr QStringView kTranscriptArtifact = u"transcript";
inline constexpr QStringView kAudioArtifact = u"audio";

// The artifacts under "artifacts" of an answer; anything else gives none.
QList<MeetingArtifact> parseArtifacts(const QJsonValue& decoded);

// The artifact of that type with the highest version; the first one wins a tie.
std::optional<MeetingArtifact> latestOfType(const QList<MeetingArtifact>& artifacts, QStringView type);

// The path of an artifact's file, both ids encoded as single path segments.
QString downloadPathFor(QStringView meetingId, QStringView artifactId);

} // namespace mebrix::meetings
