#pragma once

#include "export/export_choice.h"
#include "meetings/meeting.h"
#include "meetings/transcript_fragment.h"
#include "summary/summary_result.h"

#include <QList>
#include <QString>
#include <optional>

namespace mebrix::exports {

// Everything a document needs, built by the caller once the choice is known.
struct MeetingExportData {
    meetings::Meeting meeting;
    ExportChoice choice;
    std::optional<summary::SummaryResult> summary;
    QList<meetings::TranscriptFragment> transcript;
    std::optional<QString> projectName;
    std::optional<QString> ownerName;
};

} // namespace mebrix::exports
