/*
 * Writes the summarize body by adding the keys in order and leaving out whatever the device should
 * decide.
 */
#include "summary/summary_request.h"

#include "json/ordered_json_writer.h"

#include <QJsonArray>

namespace mebrix::summary {

QByteArray SummaryRequest::toJson() const
{
    mebrix::json::OrderedJsonWriter writer;
    writer.add(u"transcript_artifact_id", transcriptArtifactId);
    if (!language.isEmpty())
        writer.add(u"language", language);
    if (!model.isEmpty())
        writer.add(u"model", model);
    // Trimmed before the test, so instructions made of blanks alone send no "custom_prompt" at
    // all.
    const QString prompt = instructions.trimmed();
    if (!prompt.isEmpty())
        writer.add(u"custom_prompt", prompt);
    if (!parts.isEmpty())
        writer.add(u"parts", QJsonValue(QJsonArray::fromStringList(parts)));
    return writer.toJson();
}

} // namespace mebrix::summary
