#pragma once

#include "export/export_choice.h"
#include "export/meeting_export_data.h"
#include "meetings/meeting.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace mebrix::l10n {
class L;
}

namespace mebrix::exports {

// Turns the user's choice into the document's data (the caller holds meeting, summary, transcript).
using ExportDataBuilder = std::function<MeetingExportData(const ExportChoice&)>;

// Where to save: the chosen path, or none when the user cancelled. Gets the suggested file name.
using SaveLocationPicker = std::function<QCoro::Task<std::optional<QString>>(
    QWidget* parent, QString suggestedName, ExportFormat format)>;

struct ExportRunOptions {
    // The platform's save dialog when not set (tests give their own).
    SaveLocationPicker pickSaveLocation;
    std::chrono::milliseconds reportTimeout { 10000 };
};

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::cancelled;
    ExportFormat format = ExportFormat::pdf;
    QString path; // the saved file, when saved
};

// The export flow: dialog, document in memory, save dialog, write, report to the appliance.
// A failed build or write shows the export's failure message; a failed report leaves the file and
// gives savedWithoutLog. Ends `cancelled` when `screen` goes away before the file is written.
QCoro::Task<ExportResult> runMeetingExport(transport::PinnedConnection connection, QWidget* screen,
    ExportDataBuilder buildData, meetings::Meeting meeting, ExportRunOptions options = {});

// The document in the chosen format (throws ExportException).
QByteArray buildMeetingDocument(const MeetingExportData& data, const l10n::L& texts);

// The platform's save dialog (window-modal, no nested event loop), starting in the folder of the
// last export of this run, or the documents folder.
QCoro::Task<std::optional<QString>> pickSaveLocationWithDialog(
    QWidget* parent, QString suggestedName, ExportFormat format);

// Writes all bytes or nothing: an existing file is only replaced once the new one is complete.
// Throws ExportException.
void writeExportFile(const QString& path, const QByteArray& bytes);

// What the user is told afterwards: saved, or saved without report; none for the others.
std::optional<QString> exportOutcomeMessage(const ExportResult& result, const l10n::L& texts);
// The failure message of a build or write.
QString exportFailedMessage(const l10n::L& texts);

} // namespace mebrix::exports
