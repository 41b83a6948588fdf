// The PDF and Markdown documents of a real demo meeting (fetched from the emulator over pinned
// TLS), checked the way a reader meets them: text extracted with pdftotext, fonts with pdffonts,
// pages with pdfinfo. The PDFs stay in the build folder for a look at the rendered pages.
#include "export/export_text.h"
#include "export/meeting_markdown.h"
#include "export/meeting_pdf.h"
#include "l10n/l.h"
#include "meetings/sessions_client.h"
#include "summary/summary_client.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix;
using namespace mebrix::exports;
using l10n::L;
using mebrix::testing::run;

namespace {

// The output of a poppler tool, or a failure that names the tool.
QString tool(const QString& program, const QStringList& arguments)
{
    // A tool that cannot be started, runs longer than 60 seconds, crashes or exits with a code
    // other than 0 gives a warning and an empty string. The exit code is looked at last because it
    // means nothing after a crash.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning() << program << "failed:" << process.errorString() << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// pdftotext joins a word hyphenated at the end of a line and drops its hyphen, so hyphens
// do not take part in comparisons.
QString normalized(const QString& text)
{
    // simplified() turns line breaks and runs of spaces into one space, so text wrapped by the
    // layout equals its source. Both sides of a comparison must pass through here: "Q3-Plan"
    // becomes "Q3Plan".
    return text.simplified().remove(u'-');
}

} // namespace

// The long meeting is fetched once and rendered by both the PDF and the Markdown test; the other
// tests fill their data by hand. A PDF goes from the builder through writePdf() to disk, and
// extract() and the poppler tools read it back from there.
class TestExportDocuments : public QObject {
    Q_OBJECT

    testing::Emulator m_emulator;
    // Filled by initTestCase() and only read afterwards, so the tests that use it do not depend on
    // their order.
    MeetingExportData m_long;

    transport::PinnedConnection connection()
    {
        return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
            m_emulator.tokenFor(u"anna.schmidt"_s) };
    }

    // A meeting of the emulator's content as the detail screen holds it.
    MeetingExportData fetch(const QString& id, const QString& language)
    {
        // Leaves data.choice at its default, so the long documents are built with whatever parts
        // that default selects.
        const meetings::SessionsClient sessions(connection());
        MeetingExportData data;
        data.meeting = run(sessions.get(id));
        // The transcript is requested by the id of its artifact, so the list has to be fetched
        // first.
        const auto artifacts = run(sessions.artifacts(id));
        const auto transcript = meetings::latestOfType(artifacts, meetings::kTranscriptArtifact);
        // A meeting without a transcript artifact keeps an empty transcript instead of asking for
        // one.
        if (transcript)
            data.transcript = run(sessions.transcript(id, transcript->id));
        data.summary = run(summary::SummaryClient(connection()).summary(id));
        // Set by hand rather than fetched, so that the project row has a known text to look for.
        data.projectName = language == u"de"_s ? u"Vertrieb Süd"_s : u"Sales South"_s;
        if (data.meeting.owner)
            data.ownerName = data.meeting.owner->name;
        return data;
    }

    // Returns an empty path if the file cannot be opened or was written only in part. The QFile is
    // closed on return, before a tool opens the path.
    QString writePdf(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    // The pages' text without the running header and footer, plus what was stripped per page.
    struct Extracted {
        // The three lists run in parallel, one entry per page. A page without a recognised footer
        // or header has an empty string there.
        QStringList pages; // body text of each page
        QStringList footers;
        QStringList headers;
    };

    Extracted extract(const QString& path, const QString& title)
    {
        Extracted out;
        QStringList pages = tool(u"pdftotext"_s, { u"-enc"_s, u"UTF-8"_s, path, u"-"_s }).split(u'\f');
        // pdftotext ends each page with a form feed, the last one too, so splitting leaves an
        // empty piece at the end. Kept, it would count as an extra page.
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        // Anchored at both ends, so a sentence that merely mentions "Seite 2 von 7" stays in the
        // body.
        static const QRegularExpression footer(u"^(Seite|Page) \\d+ (von|of) \\d+$"_s);
        for (qsizetype index = 0; index < pages.size(); ++index) {
            QStringList kept;
            QString foundFooter;
            QString foundHeader;
            for (const QString& raw : pages.at(index).split(u'\n')) {
                const QString line = raw.trimmed();
                if (footer.match(line).hasMatch()) {
                    foundFooter = line;
                    continue;
                }
                // Has to come before the header check, which would otherwise take this line for
                // the header if it stood first on a later page.
                if (line == u"Mebrix"_s)
                    continue;
                // On later pages the first line that remains is the header. Any line kept before
                // it ends the search, even a blank one, so a header further down would stay in the
                // body. Page one is left out, as its title belongs to the body.
                if (index > 0 && foundHeader.isEmpty() && kept.isEmpty() && !line.isEmpty()) {
                    foundHeader = line;
                    continue;
                }
                kept.append(line);
            }
            Q_UNUSED(title);
            out.pages.append(kept.join(u'\n'));
            out.footers.append(foundFooter);
            out.headers.append(foundHeader);
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
        // A long meeting with a summary and a title full of what file names cannot hold.
        const auto reply = m_emulator.control("POST", u"/content/meetings"_s,
            QJsonObject { { u"owner"_s, u"anna.schmidt"_s }, { u"id"_s, u"mtg-export-long"_s },
                { u"title"_s, u"Überprüfung: Größe/Maße \"Q3\" <Ärger> * ? | \\ Ölpreis"_s },
                { u"language"_s, u"de"_s }, { u"segments"_s, 240 }, { u"summary"_s, true },
                { u"created_at"_s, u"2026-03-05T08:07:00Z"_s } });
        QCOMPARE(reply.status, 201);
        m_long = fetch(u"mtg-export-long"_s, u"de"_s);
        // Enough rows to fill several pages. The checks below do the same for decisions and tasks:
        // with empty lists, the loops over them would pass without testing anything.
        QVERIFY(m_long.transcript.size() >= 200);
        QVERIFY(m_long.summary);
        QVERIFY(!m_long.summary->decisions.isEmpty());
        QVERIFY(!m_long.summary->tasks.isEmpty());
    }

    // Both rows render the same German meeting. Headings, labels and footers follow the language,
    // while content and date are expected to be the same.
    void longMeetingPdf_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("de") << u"de"_s;
        QTest::newRow("en") << u"en"_s;
    }

    void longMeetingPdf()
    {
        QFETCH(QString, language);
        const L& texts = L::forLocale(language);
        const ExportTexts t = ExportTexts::of(texts);
        const QString path = writePdf(u"export-long-%1.pdf"_s.arg(language), buildMeetingPdf(m_long, texts));
        QVERIFY(!path.isEmpty());

        // The three bundled fonts, embedded (as subsets).
        const QString fonts = tool(u"pdffonts"_s, { path });
        for (const QString& face :
            { u"Montserrat-Regular"_s, u"Montserrat-SemiBold"_s, u"IBMPlexMono-Regular"_s }) {
            // Searched as part of the line because an embedded subset carries a prefix before the
            // font name.
            const QStringList lines = fonts.split(u'\n').filter(face);
            QVERIFY2(!lines.isEmpty(), qPrintable(face + u" missing:\n"_s + fonts));
            // Counted from the end because a type such as "CID TrueType" contains a space itself.
            // In a row ending in "yes yes yes 12 0" the last five fields are emb, sub, uni and the
            // two numbers of the object ID, so size minus five is emb.
            const QStringList columns = lines.first().split(u' ', Qt::SkipEmptyParts);
            // name type encoding emb sub uni object ID: "emb" is the fourth from the end but three.
            QCOMPARE(columns.at(columns.size() - 5), u"yes"_s);
        }

        // Page count and footers agree; the header shows from the second page on.
        const QString info = tool(u"pdfinfo"_s, { path });
        const auto pagesMatch = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(info);
        QVERIFY2(pagesMatch.hasMatch(), qPrintable(info));
        const int pageCount = pagesMatch.captured(1).toInt();
        // Several pages are needed for the header and footer checks below to say something about
        // page breaks.
        QVERIFY2(pageCount >= 4, qPrintable(info));
        // pdfinfo pads its labels to a fixed column, so the spaces are part of the match.
        QVERIFY2(info.contains(u"Title:           "_s + m_long.meeting.title), qPrintable(info));
        QVERIFY(info.contains(u"A4"_s));
        const Extracted extracted = extract(path, m_long.meeting.title);
        QCOMPARE(extracted.pages.size(), pageCount);
        for (int page = 0; page < pageCount; ++page) {
            // Pages are counted from 0 here but from 1 in the footer: with five pages, index 4
            // must read as page 5 of 5.
            QCOMPARE(extracted.footers.at(page), pageFooter(texts, page + 1, pageCount));
            if (page > 0)
                QCOMPARE(extracted.headers.at(page), m_long.meeting.title);
        }

        // Title, headings, every paragraph, decision and task, and the transcript rows in order.
        const QString body = normalized(extracted.pages.join(u' '));
        QVERIFY2(normalized(extracted.pages.first()).startsWith(normalized(m_long.meeting.title)),
            qPrintable(extracted.pages.first().left(300)));
        // The meeting was created at 08:07 UTC. The expected 09:07 is the same moment at UTC+1, as
        // in German winter time.
        QStringList expected { m_long.meeting.title, t.date + u" 05.03.2026, 09:07"_s,
            t.project + u" "_s + *m_long.projectName, t.organizer + u" "_s + *m_long.ownerName, t.summary };
        expected += summaryParagraphs(m_long.summary->summary);
        expected.append(t.decisions);
        for (const auto& decision : m_long.summary->decisions)
            expected.append(decision.text);
        expected.append(t.tasks);
        for (const auto& task : m_long.summary->tasks) {
            expected.append(task.text);
            // A task without a note adds no piece, since an empty string would be found anywhere.
            const QString note = taskNote(task, texts, u" "_s);
            if (!note.isEmpty())
                expected.append(note);
        }
        expected.append(t.transcript);
        for (const auto& fragment : m_long.transcript) {
            const QString mark = formatExportTime(fragment.offsetSeconds);
            expected.append(normalized(mark + u' ' + fragment.text));
        }
        // The search goes on behind the last match. This proves the order, and a sentence that
        // occurs twice in the transcript has to be found twice; searching from the start would
        // accept the first one again.
        qsizetype at = 0;
        for (const QString& piece : expected) {
            const qsizetype found = body.indexOf(normalized(piece), at);
            QVERIFY2(found >= 0,
                qPrintable(u"not found in order: "_s + piece + u"\nafter: "_s + body.mid(at, 300)));
            at = found + normalized(piece).size();
        }
    }

    // The smallest document: no summary result, project or owner, and a transcript of two rows,
    // the second without a time offset.
    void onePageWithoutHeader()
    {
        MeetingExportData data;
        data.meeting.id = u"m1"_s;
        data.meeting.title = u"Kurz"_s;
        data.meeting.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4));
        data.choice = { .summary = true, .transcript = true };
        data.transcript = { { .text = u"Hallo."_s, .offsetSeconds = 3725.0 }, { .text = u"Ohne Zeit."_s } };
        const L& en = L::forLocale(u"en"_s);
        const QString path = writePdf(u"export-short.pdf"_s, buildMeetingPdf(data, en));
        const Extracted extracted = extract(path, data.meeting.title);
        QCOMPARE(extracted.pages.size(), 1);
        QCOMPARE(extracted.footers.first(), u"Page 1 of 1"_s);
        const QString body = normalized(extracted.pages.first());
        // No summary result: the heading and "nothing yet"; no project or organizer rows.
        QVERIFY2(body.contains(u"Summary Nothing available yet. Transcript"_s), qPrintable(body));
        // 3725 seconds are 3600 + 120 + 5, so one hour, two minutes and five seconds.
        QVERIFY2(body.contains(u"1:02:05 Hallo."_s), qPrintable(body));
        QVERIFY(body.contains(u"Ohne Zeit."_s));
        QVERIFY(!body.contains(u"Project"_s));
        QVERIFY(!body.contains(u"Organizer"_s));
        // extract() strips no header from page one, so a running header there would show up as a
        // second "Kurz".
        QCOMPARE(body.count(u"Kurz"_s), 1);
    }

    // A summary result whose text is blank but which has a decision. Here the summary heading
    // disappears, unlike in the test above, where no result at all leaves the heading with a
    // placeholder. Empty tasks and the transcript that was not chosen get no heading either.
    void blankSummaryWithDecisions()
    {
        MeetingExportData data;
        data.meeting.title = u"Nur Beschlüsse"_s;
        data.meeting.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4));
        data.choice = { .summary = true, .transcript = false };
        // Spaces and a line break rather than an empty string, so the text has to be trimmed
        // before it is judged blank.
        data.summary = summary::SummaryResult { .summary = u"  \n "_s,
            .decisions = { { .text = u"Wir starten im Mai."_s } } };
        const L& de = L::forLocale(u"de"_s);
        const QString body = normalized(
            extract(writePdf(u"export-decisions.pdf"_s, buildMeetingPdf(data, de)), {}).pages.join(u' '));
        QVERIFY2(body.contains(u"Beschlüsse Wir starten im Mai."_s), qPrintable(body));
        QVERIFY(!body.contains(u"Zusammenfassung"_s));
        QVERIFY(!body.contains(u"Aufgaben"_s));
        QVERIFY(!body.contains(u"Transkript"_s));

        // The same data as Markdown.
        const QString markdown = QString::fromUtf8(buildMeetingMarkdown(data, de));
        // Both formats must leave out the heading for the same data, so that a reader gets the
        // same sections in either.
        QVERIFY(!markdown.contains(u"## Zusammenfassung"_s));
        QVERIFY(markdown.contains(u"## Beschlüsse\n\n- Wir starten im Mai.\n"_s));
    }

    // Compared without normalized(), because spaces and line breaks carry meaning in Markdown.
    void longMeetingMarkdown()
    {
        const L& de = L::forLocale(u"de"_s);
        const QString markdown = QString::fromUtf8(buildMeetingMarkdown(m_long, de));
        const QStringList lines = markdown.split(u'\n');
        QCOMPARE(lines.first(), u"# "_s + escapeMarkdown(m_long.meeting.title));
        // The two spaces before each line break are Markdown's hard break; without them the rows
        // would run together into one paragraph.
        QVERIFY(markdown.contains(
            u"**Datum:** 05.03.2026, 09:07  \n**Projekt:** Vertrieb Süd  \n**Organisator:** "_s));
        // Sections in the PDF's order, every row once and in order.
        QStringList expected { u"## Zusammenfassung"_s, u"## Beschlüsse"_s };
        // Decisions are matched up to the end of their line. The task pieces below stop after the
        // text, so what follows on a task's line is not checked here.
        for (const auto& decision : m_long.summary->decisions)
            expected.append(u"- "_s + escapeMarkdown(decision.text) + u'\n');
        expected.append(u"## Aufgaben"_s);
        for (const auto& task : m_long.summary->tasks)
            expected.append(u"- [ ] "_s + escapeMarkdown(task.text));
        expected.append(u"## Transkript"_s);
        for (const auto& fragment : m_long.transcript)
            expected.append(u"- `"_s + formatExportTime(fragment.offsetSeconds) + u"` "_s
                + escapeMarkdown(fragment.text));
        // Moves forward as in the PDF test, so a row that is missing or out of place fails at its
        // own piece.
        qsizetype at = 0;
        for (const QString& piece : expected) {
            const qsizetype found = markdown.indexOf(piece, at);
            QVERIFY2(found >= 0, qPrintable(u"not found in order: "_s + piece));
            at = found + piece.size();
        }
        // Exactly one line break at the end, whichever section comes last.
        QVERIFY(markdown.endsWith(u"\n"_s) && !markdown.endsWith(u"\n\n"_s));
    }
};

// Laying out the PDF needs fonts and therefore a GUI application object, which the guiless variant
// would not create.
QTEST_MAIN(TestExportDocuments)
#include "test_export_documents.moc"
