#pragma once

#include "export/meeting_export_data.h"

#include <QByteArray>

namespace mebrix::l10n {
class L;
}

namespace mebrix::exports {

// The meeting as an A4 PDF with the bundled fonts embedded: title block, the chosen sections,
// a header from the second page on and "Seite n von m" / "Page n of m" on every page.
// Throws ExportException when the document cannot be built.
QByteArray buildMeetingPdf(const MeetingExportData& data, const l10n::L& texts);

} // namespace mebrix::exports
