#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mebrix::summary {

// The body of a summarize call.
struct SummaryRequest {
    QString transcriptArtifactId;
    QString language; // empty: let the device decide
    QString model; // empty: the device default
    QString instructions; // sent trimmed, and only when not blank
    QStringList parts; // empty: all parts

    // JSON text with the keys in a fixed order and only the keys that apply:
    // "transcript_artifact_id", "language", "model", "custom_prompt", "parts".
    QByteArray toJson() const;
};

} // namespace mebrix::summary
