#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace mebrix::meetings {

// One segment of a meeting's stored transcript.
struct TranscriptFragment {
    QString text; // trimmed, never empty
    std::optional<double> offsetSeconds;
    std::optional<int> chunkIndex;

    static std::optional<TranscriptFragment> tryFrom(const QJsonValue& value);

    // The offset in whole milliseconds; a fragment without offset starts at zero.
    std::chrono::milliseconds start() const;

    friend bool operator==(const TranscriptFragment&, const TranscriptFragment&) = default;
};

// The fragments of a transcript file: the decoded JSON array, or its text (which is decoded
// first). Text that is not JSON, or anything but an array, gives an empty transcript.
QList<TranscriptFragment> parseTranscriptSegments(const QJsonValue& body);
QList<TranscriptFragment> parseTranscriptSegments(QByteArrayView jsonText);

// The fragment playing at `position`: the greatest start not after it (the later index among
// equal starts); -1 when every start is after it or there are none.
int segmentIndexAt(const QList<std::chrono::milliseconds>& starts, std::chrono::milliseconds position);
QList<std::chrono::milliseconds> fragmentStarts(const QList<TranscriptFragment>& fragments);

} // namespace mebrix::meetings
