#pragma once

#include "export/meeting_export_data.h"

#include <QByteArray>
#include <QString>

namespace mebrix::l10n {
class L;
}

namespace mebrix::exports {

// The meeting as Markdown (UTF-8) for wikis and tickets: the same blocks and order as the PDF.
QByteArray buildMeetingMarkdown(const MeetingExportData& data, const l10n::L& texts);

// Text from the meeting made inert in Markdown: it reads as written and never turns into
// markup, links or HTML.
QString escapeMarkdown(const QString& text);

} // namespace mebrix::exports
