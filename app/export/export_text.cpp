/*
 * Builds the small strings that the exported documents and the save dialog share. exportFileName
 * runs the title through cleanFileTitle and adds date and extension; other functions turn dates,
 * offsets, summaries and tasks into display text. No state is kept apart from two compiled
 * patterns. Missing values come out as empty strings or lists, so callers test for emptiness
 * instead of handling errors.
 */
#include "export/export_text.h"

#include "l10n/l.h"

#include <QRegularExpression>
#include <cmath>

using namespace Qt::StringLiterals;

namespace mebrix::exports {

namespace {

constexpr qsizetype kMaxTitleLength = 60;

bool forbiddenInFileName(QChar c)
{
    // Control characters are as unusable in a file name as the reserved punctuation.
    return u"\\/:*?\"<>|"_s.contains(c) || c.category() == QChar::Other_Control;
}

} // namespace

QString cleanFileTitle(const QString& title)
{
    QString cleaned = title;
    for (QChar& c : cleaned) {
        if (forbiddenInFileName(c))
            c = u' ';
    }
    // "Q1/Q2: plan?" has its reserved characters turned into blanks by now and becomes "Q1 Q2
    // plan". This runs before the length check so that surplus blanks do not use up the 60 units.
    cleaned = cleaned.simplified();
    if (cleaned.size() > kMaxTitleLength) {
        qsizetype cut = kMaxTitleLength;
        // Never keep half of a character that needs two code units.
        if (cleaned.at(cut - 1).isHighSurrogate())
            --cut;
        cleaned = cleaned.left(cut).trimmed();
    }
    // Windows drops dots and blanks at the end of a name. Both are tested in one loop because
    // removing a dot can expose a blank: "Plan . ." becomes "Plan". A title of dots alone ends up
    // empty.
    qsizetype end = cleaned.size();
    while (end > 0 && (cleaned.at(end - 1) == u'.' || cleaned.at(end - 1).isSpace()))
        --end;
    cleaned.truncate(end);
    return cleaned;
}

QString exportFileExtension(ExportFormat format)
{
    return format == ExportFormat::markdown ? u"md"_s : u"pdf"_s;
}

QString exportFileName(const QString& title, const QDateTime& created, ExportFormat format)
{
    QString cleaned = cleanFileTitle(title);
    if (cleaned.isEmpty())
        cleaned = u"Mebrix"_s;
    // A meeting the shell made up locally may not know its date yet: no dangling "-" then.
    if (!created.isValid())
        return cleaned + u'.' + exportFileExtension(format);
    // Converted first, so a UTC time of 23:30 on the 5th gives the 6th in a zone one hour ahead.
    const QString date = created.toLocalTime().toString(u"yyyy-MM-dd"_s);
    return date + u'-' + cleaned + u'.' + exportFileExtension(format);
}

QString formatExportTime(std::optional<double> offsetSeconds)
{
    if (!offsetSeconds || !std::isfinite(*offsetSeconds) || *offsetSeconds < 0)
        return {};
    // Rounded before it is split, so 59.6 becomes 60 and reads "1:00", not "0:60". 3725 gives 1
    // hour, 62 % 60 = 2 minutes and 5 seconds: "1:02:05".
    const qint64 total = qint64(std::llround(*offsetSeconds));
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    const QString ss = u"%1"_s.arg(seconds, 2, 10, QChar(u'0'));
    if (hours == 0)
        return u"%1:%2"_s.arg(minutes).arg(ss);
    return u"%1:%2:%3"_s.arg(hours).arg(minutes, 2, 10, QChar(u'0')).arg(ss);
}

QString formatExportDate(const QDateTime& created)
{
    return created.toLocalTime().toString(u"dd.MM.yyyy, HH:mm"_s);
}

QStringList summaryParagraphs(const QString& text)
{
    // \s also matches line breaks, so several blank lines in a row count as one separator, even if
    // they hold blanks or carriage returns.
    static const QRegularExpression blankLine(u"\\n\\s*\\n"_s);
    static const QRegularExpression lineBreak(u"\\s*\\n\\s*"_s);
    QStringList paragraphs;
    for (const QString& piece : text.split(blankLine)) {
        const QString paragraph = QString(piece).replace(lineBreak, u" "_s).trimmed();
        if (!paragraph.isEmpty())
            paragraphs.append(paragraph);
    }
    return paragraphs;
}

QString taskNote(const summary::Insight& task, const l10n::L& texts, const QString& separator)
{
    QStringList pieces;
    if (!task.assignee.trimmed().isEmpty())
        pieces.append(u"Person: "_s + task.assignee.trimmed());
    if (!task.due.trimmed().isEmpty())
        pieces.append(texts.text(u"Frist"_s, u"Due"_s) + u": "_s + task.due.trimmed());
    return pieces.join(separator);
}

ExportTexts ExportTexts::of(const l10n::L& texts)
{
    // Designated initializers have to follow the order of the fields in the struct.
    return {
        .date = texts.text(u"Datum"_s, u"Date"_s),
        .project = texts.text(u"Projekt"_s, u"Project"_s),
        .organizer = texts.text(u"Organisator"_s, u"Organizer"_s),
        .summary = texts.text(u"Zusammenfassung"_s, u"Summary"_s),
        .decisions = texts.text(u"Beschlüsse"_s, u"Decisions"_s),
        .tasks = texts.text(u"Aufgaben"_s, u"Tasks"_s),
        .transcript = texts.text(u"Transkript"_s, u"Transcript"_s),
        .nothingYet = texts.text(u"Hierzu liegt noch nichts vor."_s, u"Nothing available yet."_s),
    };
}

QString pageFooter(const l10n::L& texts, int page, int pageCount)
{
    return texts.text(u"Seite %1 von %2"_s, u"Page %1 of %2"_s).arg(page).arg(pageCount);
}

} // namespace mebrix::exports
