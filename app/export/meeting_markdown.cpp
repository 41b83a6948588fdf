/*
 * Collects the meeting as a list of Markdown lines and joins them at the end; an empty string in
 * the list becomes a blank line between blocks. Titles, names and item texts go through
 * inlineText, which flattens them to one line before escaping, while summary paragraphs and task
 * notes go straight to escapeMarkdown. A chosen part without data gets its heading and a
 * placeholder, whereas a summary that is there but has empty parts leaves out the headings of
 * those parts.
 */
#include "export/meeting_markdown.h"

#include "export/export_text.h"
#include "l10n/l.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace mebrix::exports {

QString escapeMarkdown(const QString& text)
{
    // The backslash is in the set too, so one already in the text is doubled and shows up as
    // itself.
    static const QString special = u"\\`*_[]<>#|~"_s;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (QChar c : text) {
        if (special.contains(c))
            escaped.append(u'\\');
        escaped.append(c);
    }
    // What would start a list, a quote, a rule or a heading at the beginning of a line.
    static const QRegularExpression blockStart(u"^(\\s*)([-+=>]|\\d+(?=[.)]))"_s);
    // Without the multiline option ^ matches at the start of the text and not after a line break,
    // so the text is expected to be a single line. "- a" becomes "\- a", "2. Plan" becomes "2\.
    // Plan", and "2026" stays as it is.
    const QRegularExpressionMatch match = blockStart.match(escaped);
    if (match.hasMatch()) {
        // A backslash before a digit would itself be shown, so it goes after the number, in front
        // of the dot or bracket.
        const qsizetype at = match.capturedEnd(0);
        if (match.captured(2).front().isDigit())
            escaped.insert(at, u'\\');
        else
            escaped.insert(match.capturedStart(2), u'\\');
    }
    return escaped;
}

namespace {

// One line of text; line breaks inside become blanks so a value never leaves its block.
QString inlineText(const QString& text)
{
    return escapeMarkdown(text.simplified());
}

} // namespace

QByteArray buildMeetingMarkdown(const MeetingExportData& data, const l10n::L& texts)
{
    const ExportTexts t = ExportTexts::of(texts);
    QStringList out;
    out << u"# "_s + inlineText(data.meeting.title) << QString();

    QStringList meta;
    meta << u"**"_s + t.date + u":** "_s + formatExportDate(data.meeting.createdAt);
    if (data.projectName && !data.projectName->trimmed().isEmpty())
        meta << u"**"_s + t.project + u":** "_s + inlineText(*data.projectName);
    if (data.ownerName && !data.ownerName->trimmed().isEmpty())
        meta << u"**"_s + t.organizer + u":** "_s + inlineText(*data.ownerName);
    // Two trailing blanks keep the rows on lines of their own.
    out << meta.join(u"  \n"_s) << QString();

    const QString nothingYet = u"_"_s + t.nothingYet + u"_"_s;
    if (data.choice.summary) {
        if (!data.summary) {
            out << u"## "_s + t.summary << QString() << nothingYet << QString();
        } else {
            const QStringList paragraphs = summaryParagraphs(data.summary->summary);
            if (!paragraphs.isEmpty()) {
                out << u"## "_s + t.summary << QString();
                // summaryParagraphs has already joined the lines, so inlineText is not needed
                // here.
                for (const QString& paragraph : paragraphs)
                    out << escapeMarkdown(paragraph) << QString();
            }
            if (!data.summary->decisions.isEmpty()) {
                out << u"## "_s + t.decisions << QString();
                for (const summary::Insight& decision : data.summary->decisions)
                    out << u"- "_s + inlineText(decision.text);
                out << QString();
            }
            if (!data.summary->tasks.isEmpty()) {
                out << u"## "_s + t.tasks << QString();
                for (const summary::Insight& task : data.summary->tasks) {
                    const QString note = taskNote(task, texts, u" · "_s);
                    if (note.isEmpty()) {
                        out << u"- [ ] "_s + inlineText(task.text);
                    } else {
                        // A hard break keeps the note on a line of its own inside the item.
                        out << u"- [ ] "_s + inlineText(task.text) + u"  "_s;
                        // The two leading blanks keep this line inside the list item.
                        out << u"  _"_s + escapeMarkdown(note) + u"_"_s;
                    }
                }
                out << QString();
            }
        }
    }
    if (data.choice.transcript) {
        out << u"## "_s + t.transcript << QString();
        if (data.transcript.isEmpty()) {
            out << nothingYet << QString();
        } else {
            for (const meetings::TranscriptFragment& fragment : data.transcript) {
                // An offset that gives no mark leaves the text alone in the item, without empty
                // backticks.
                const QString mark = formatExportTime(fragment.offsetSeconds);
                out << u"- "_s + (mark.isEmpty() ? QString() : u"`"_s + mark + u"` "_s)
                        + inlineText(fragment.text);
            }
            out << QString();
        }
    }
    // The blocks end with a blank line; the last one is dropped so that the file ends in a single
    // line break.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return (out.join(u'\n') + u'\n').toUtf8();
}

} // namespace mebrix::exports
