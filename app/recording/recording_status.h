#pragma once

#include "meetings/transcript_fragment.h"

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace mebrix::recording {

// One status event of the live transcript: the appliance's recorded duration and the fragments
// recognised so far.
struct RecordingStatus {
    std::optional<std::chrono::milliseconds> duration;
    QList<meetings::TranscriptFragment> fragments;

    // None for text that is not JSON or not an object.
    static std::optional<RecordingStatus> tryFrom(const QString& json);
};

// The key under which the session keeps a fragment: chunk index (-1 when absent), "|", the offset
// as the shortest real that reads back the same, always with a decimal point (-1.0 when absent),
// "|", the text.
QString fragmentKey(const meetings::TranscriptFragment& fragment);

} // namespace mebrix::recording
