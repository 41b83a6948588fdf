/*
 * Takes a meeting from the user's choice to a file on disk and a report about it. runMeetingExport
 * is a coroutine that suspends at the dialogs and at the report; in between it builds the document
 * with buildMeetingDocument and stores it with writeExportFile. Exceptions from those two steps
 * are caught there and turned into an outcome, which exportOutcomeMessage can put into words. The
 * document is complete in memory before a location is asked for, so a failed build does not lead
 * to a save dialog.
 */
#include "export/meeting_export.h"

#include "controls/notice_dialog.h"
#include "export/export_client.h"
#include "export/export_dialog.h"
#include "export/export_exception.h"
#include "export/export_text.h"
#include "export/meeting_markdown.h"
#include "export/meeting_pdf.h"
#include "l10n/l.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace mebrix::exports {

Q_LOGGING_CATEGORY(lcExport, "mebrix.export", QtInfoMsg)

using l10n::L;

namespace {

// The folder of the last export in this run, so a series of exports lands in one place.
QString& lastExportFolder()
{
    // A static local, so the reference stays valid for the rest of the run and callers can assign
    // through it.
    static QString folder;
    return folder;
}

QCoro::Task<> showFailure(QWidget* screen)
{
    if (!screen)
        co_return;
    controls::NoticeDialogOptions notice {
        .title = L::pick(u"Exportieren"_s, u"Export"_s),
        .text = exportFailedMessage(L::active()),
        .buttonLabel = L::pick(u"Schließen"_s, u"Close"_s),
    };
    co_await controls::showNoticeDialog(screen, std::move(notice));
}

} // namespace

QByteArray buildMeetingDocument(const MeetingExportData& data, const l10n::L& texts)
{
    if (data.choice.format == ExportFormat::markdown)
        return buildMeetingMarkdown(data, texts);
    // Any format but Markdown ends up as PDF, matching exportFileExtension.
    return buildMeetingPdf(data, texts);
}

void writeExportFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file, and commit moves it over the target. Leaving by an
    // exception before that discards the temporary file and keeps what was there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportException(u"Exportdatei lässt sich nicht anlegen: "_s + file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Read first, because cancelWriting sets an error of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw ExportException(u"Exportdatei ließ sich nicht schreiben: "_s + reason);
    }
    if (!file.commit())
        throw ExportException(u"Exportdatei ließ sich nicht abschließen: "_s + file.errorString());
}

QCoro::Task<std::optional<QString>> pickSaveLocationWithDialog(
    QWidget* parent, QString suggestedName, ExportFormat format)
{
    QString folder = lastExportFolder();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A QPointer, because a parent window owns the dialog and may delete it while the coroutine
    // waits; it then reads as null below.
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr,
        L::pick(u"Export speichern"_s, u"Save export"_s), QDir(folder).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Added to a typed name that has no suffix.
    dialog->setDefaultSuffix(exportFileExtension(format));
    dialog->setNameFilter(format == ExportFormat::pdf
            ? L::pick(u"PDF-Dokument (*.pdf)"_s, u"PDF document (*.pdf)"_s)
            : L::pick(u"Markdown (*.md)"_s, u"Markdown (*.md)"_s));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    auto finished = qCoro(dialog.data(), &QFileDialog::finished);
    const int result = co_await std::move(finished);
    if (!dialog)
        co_return std::nullopt;
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    // The selection has been copied out before this. deleteLater rather than delete, because the
    // coroutine may be resuming from inside the dialog's own finished signal.
    dialog->deleteLater();
    if (files.isEmpty())
        co_return std::nullopt;
    // Remembered once a place is accepted, even if the write fails later.
    lastExportFolder() = QFileInfo(files.first()).absolutePath();
    co_return files.first();
}

// Apart from screen, the arguments are held by value in the coroutine frame, because the caller's
// own objects may be gone after the first wait. The screen can be deleted meanwhile, so it is
// watched through a QPointer and tested again after the choice dialog and after the save dialog.
QCoro::Task<ExportResult> runMeetingExport(transport::PinnedConnection connection, QWidget* screen,
    ExportDataBuilder buildData, meetings::Meeting meeting, ExportRunOptions options)
{
    QPointer<QWidget> shown = screen;
    // Starts as cancelled, so a return that sets no outcome means just that.
    ExportResult result;

    auto dialog = showExportDialog(screen);
    const std::optional<ExportChoice> choice = co_await std::move(dialog);
    if (!choice || choice->isEmpty() || !shown)
        co_return result;
    result.format = choice->format;

    QByteArray bytes;
    // A catch block may not contain co_await, so the handler just logs, and this flag lets the
    // notice be shown after it.
    bool built = false;
    try {
        bytes = buildMeetingDocument(buildData(*choice), L::active());
        built = true;
    } catch (const std::exception& e) {
        qCWarning(lcExport) << "Export nicht erstellt:" << e.what();
    }
    if (!built) {
        result.outcome = ExportOutcome::failed;
        auto notice = showFailure(shown);
        co_await std::move(notice);
        co_return result;
    }

    SaveLocationPicker pick
        = options.pickSaveLocation ? options.pickSaveLocation : pickSaveLocationWithDialog;
    auto picking
        = pick(shown, exportFileName(meeting.title, meeting.createdAt, choice->format), choice->format);
    const std::optional<QString> path = co_await std::move(picking);
    if (!path || path->isEmpty() || !shown)
        co_return result;

    bool written = false;
    try {
        writeExportFile(*path, bytes);
        written = true;
    } catch (const std::exception& e) {
        qCWarning(lcExport) << "Export nicht gespeichert:" << e.what();
    }
    if (!written) {
        result.outcome = ExportOutcome::failed;
        auto notice = showFailure(shown);
        co_await std::move(notice);
        co_return result;
    }
    result.path = *path;

    // The file stays whatever the device answers; the screen may be gone by now.
    const ExportClient client(std::move(connection), options.reportTimeout);
    auto reporting = client.report(*choice, meeting.id);
    const ExportReport report = co_await std::move(reporting);
    // Any answer but logged counts as not reported; with the file in place the outcome can no
    // longer be failed.
    result.outcome = report == ExportReport::logged ? ExportOutcome::saved : ExportOutcome::savedWithoutLog;
    co_return result;
}

std::optional<QString> exportOutcomeMessage(const ExportResult& result, const l10n::L& texts)
{
    const bool pdf = result.format == ExportFormat::pdf;
    const QString saved = pdf
        ? texts.text(u"Das PDF wurde gespeichert."_s, u"The PDF has been saved."_s)
        : texts.text(u"Die Markdown-Datei wurde gespeichert."_s, u"The Markdown file has been saved."_s);
    switch (result.outcome) {
    case ExportOutcome::saved:
        return saved;
    case ExportOutcome::savedWithoutLog:
        return saved + u' '
            + texts.text(u"Der Export konnte dem Gerät nicht gemeldet werden."_s,
                u"The export could not be reported to the device."_s);
    // No message for these: a failure has had its notice in runMeetingExport, and a cancel needs
    // none.
    case ExportOutcome::cancelled:
    case ExportOutcome::failed:
        break;
    }
    return std::nullopt;
}

QString exportFailedMessage(const l10n::L& texts)
{
    return texts.text(u"Der Export ist nicht gelungen. Bitte versuchen Sie es erneut."_s,
        u"The export did not succeed. Please try again."_s);
}

} // namespace mebrix::exports
