#pragma once

#include "export/export_choice.h"
#include "summary/insight.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace mebrix::l10n {
class L;
}

// Text pieces shared by the PDF and the Markdown documents and the save dialog.
namespace mebrix::exports {

// The file name the save dialog suggests: local creation date "yyyy-MM-dd", "-", the cleaned
// title (or "Mebrix" when nothing is left of it) and the format's extension.
QString exportFileName(
    const QString& title, const QDateTime& created, ExportFormat format = ExportFormat::pdf);
// The title as it may appear in a file name on every platform.
QString cleanFileTitle(const QString& title);
// "pdf" or "md".
QString exportFileExtension(ExportFormat format);

// A transcript time mark from an offset in seconds: "1:05", "1:02:05"; empty for none, negative
// or not finite.
QString formatExportTime(std::optional<double> offsetSeconds);
// "05.03.2026, 09:07" in local time, the same in both languages.
QString formatExportDate(const QDateTime& created);

// A summary text as paragraphs: split at blank lines, line breaks inside a paragraph joined with
// one blank, trimmed, empty ones dropped.
QStringList summaryParagraphs(const QString& text);
// The note line under a task: "Person: …" and "Frist: …" / "Due: …" (those that are given),
// joined by `separator`; empty when neither is given.
QString taskNote(const summary::Insight& task, const l10n::L& texts, const QString& separator);

// The texts of the documents.
struct ExportTexts {
    QString date;
    QString project;
    QString organizer;
    QString summary;
    QString decisions;
    QString tasks;
    QString transcript;
    QString nothingYet;

    static ExportTexts of(const l10n::L& texts);
};

// "Seite 2 von 5" / "Page 2 of 5".
QString pageFooter(const l10n::L& texts, int page, int pageCount);

} // namespace mebrix::exports
