// The pieces of text the export documents and the save dialog are made of.
#include "export/export_client.h"
#include "export/export_text.h"
#include "export/meeting_markdown.h"
#include "l10n/l.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::exports;
using mebrix::l10n::L;

// Checks the text functions behind the export against fixed inputs, without a window or a device.
// Most tests come in pairs: the _data slot fills a table, and Qt Test runs the slot of the same
// name once per row, where QFETCH reads the columns by name. The metatype declarations let
// optional offsets, formats and report results be stored in such columns. A new case therefore
// usually needs only a new row.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(mebrix::exports::ExportFormat)
Q_DECLARE_METATYPE(mebrix::exports::ExportReport)

class TestExportTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QString>("expected");
        // 70 characters; the 60th is a dot.
        const QString seventy = u"Quartalsplanung Vertrieb und Marketing mit allen Regionen. . Teil zwei"_s;

        // Each forbidden character becomes a blank, then runs shrink to one and the ends are
        // trimmed: "Q3: Plan" first gets two blanks and ends up as "Q3 Plan".
        QTest::newRow("forbidden characters become blanks")
            << u"Q3: Plan/Budget?"_s << ExportFormat::pdf << u"2026-03-05-Q3 Plan Budget.pdf"_s;
        QTest::newRow("all nine forbidden")
            << u"a\\b/c:d*e?f\"g<h>i|j"_s << ExportFormat::pdf << u"2026-03-05-a b c d e f g h i j.pdf"_s;
        // When nothing usable is left of the title, a fixed word takes its place. The rows with
        // only forbidden characters and only dots get there as well.
        QTest::newRow("empty") << QString() << ExportFormat::pdf << u"2026-03-05-Mebrix.pdf"_s;
        QTest::newRow("only forbidden") << u"?/:*"_s << ExportFormat::pdf << u"2026-03-05-Mebrix.pdf"_s;
        QTest::newRow("white space runs")
            << u"  Weekly \t\n  Sync  "_s << ExportFormat::pdf << u"2026-03-05-Weekly Sync.pdf"_s;
        QTest::newRow("umlauts stay")
            << u"Überprüfung der Maße"_s << ExportFormat::pdf << u"2026-03-05-Überprüfung der Maße.pdf"_s;
        // The cut leaves "Regionen. ." at the end; trimming dots and blanks then brings the title
        // down to 57 characters.
        QTest::newRow("cut at 60, then trimmed")
            << seventy << ExportFormat::pdf
            << u"2026-03-05-Quartalsplanung Vertrieb und Marketing mit allen Regionen.pdf"_s;
        // 59 digits and a blank make up the 60, so the blank left at the end has to go after the
        // cut.
        QTest::newRow("cut lands on a blank")
            << u"12345678901234567890123456789012345678901234567890123456789 abcdefghij"_s
            << ExportFormat::pdf
            << u"2026-03-05-12345678901234567890123456789012345678901234567890123456789.pdf"_s;
        // Dots and blanks alternate here, so they must be stripped together; one pass for each
        // kind would leave some behind.
        QTest::newRow("trailing dots and blanks go")
            << u"Notes . . ..."_s << ExportFormat::pdf << u"2026-03-05-Notes.pdf"_s;
        QTest::newRow("only dots") << u"..."_s << ExportFormat::pdf << u"2026-03-05-Mebrix.pdf"_s;
        QTest::newRow("control characters")
            << u"a\u0001b\u007Fc"_s << ExportFormat::pdf << u"2026-03-05-a b c.pdf"_s;
        // The emoji takes two UTF-16 units, at places 60 and 61. A plain cut at 60 would keep half
        // of the pair, so the whole character is dropped and 59 remain.
        QTest::newRow("never half a character")
            << QString(59, u'x') + u"\U0001F600 tail"_s << ExportFormat::pdf
            << u"2026-03-05-"_s + QString(59, u'x') + u".pdf"_s;
        QTest::newRow("markdown") << u"Q3: Plan"_s << ExportFormat::markdown << u"2026-03-05-Q3 Plan.md"_s;
    }

    void fileName()
    {
        QFETCH(QString, title);
        QFETCH(ExportFormat, format);
        QFETCH(QString, expected);
        const QDateTime created(QDate(2026, 3, 5), QTime(9, 7));
        QCOMPARE(exportFileName(title, created, format), expected);
    }

    void fileNameUsesTheLocalDate()
    {
        // 23:30 UTC on the 4th is already the 5th in Berlin.
        const QDateTime utc(QDate(2026, 3, 4), QTime(23, 30), Qt::UTC);
        // Berlin is one hour ahead of UTC in early March, so 23:30 becomes 00:30 of the next day.
        // The conversion has to come before the date is taken.
        QCOMPARE(exportFileName(u"x"_s, utc), u"2026-03-05-x.pdf"_s);
        QCOMPARE(formatExportDate(utc), u"05.03.2026, 00:30"_s);
        // Without a valid date the prefix goes together with its dash.
        QCOMPARE(exportFileName(u"x"_s, QDateTime()), u"x.pdf"_s);
    }

    void time_data()
    {
        QTest::addColumn<std::optional<double>>("offset");
        QTest::addColumn<QString>("expected");
        // An unknown offset gives an empty text and not 0:00, which would claim the very start of
        // the recording.
        QTest::newRow("none") << std::optional<double>() << QString();
        QTest::newRow("negative") << std::optional<double>(-1.0) << QString();
        // NaN compares false with every number, so a test for values below zero alone would let it
        // through.
        QTest::newRow("not a number") << std::optional<double>(std::nan("")) << QString();
        QTest::newRow("zero") << std::optional<double>(0.0) << u"0:00"_s;
        QTest::newRow("rounded down") << std::optional<double>(65.4) << u"1:05"_s;
        // Rounding has to come before the split into minutes and seconds: 59.5 becomes 60 and then
        // 1:00, never 0:60.
        QTest::newRow("rounded up") << std::optional<double>(59.5) << u"1:00"_s;
        QTest::newRow("just below an hour") << std::optional<double>(3599.4) << u"59:59"_s;
        // 3599.5 rounds to 3600, so the choice of the hour form must look at the rounded value
        // too.
        QTest::newRow("rounds into the hour") << std::optional<double>(3599.5) << u"1:00:00"_s;
        QTest::newRow("hour form") << std::optional<double>(3725.0) << u"1:02:05"_s;
        // 36061 seconds are 10 hours, 1 minute and 1 second; minutes are padded only when hours
        // stand before them.
        QTest::newRow("many hours") << std::optional<double>(36000.0 + 61) << u"10:01:01"_s;
    }

    void time()
    {
        QFETCH(std::optional<double>, offset);
        QFETCH(QString, expected);
        QCOMPARE(formatExportTime(offset), expected);
    }

    void paragraphs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Blank input gives an empty list, not a list with one empty paragraph.
        QTest::newRow("blank") << u"  \n \n"_s << QStringList();
        QTest::newRow("one line") << u" Alles gut. "_s << QStringList { u"Alles gut."_s };
        QTest::newRow("line breaks join") << u"Erste Zeile\n   zweite Zeile\r\ndritte"_s
                                          << QStringList { u"Erste Zeile zweite Zeile dritte"_s };
        // A line holding only a blank and a tab still separates paragraphs, and several such lines
        // in a row add no empty ones.
        QTest::newRow("blank lines split, empty dropped")
            << u"Eins.\n\n \t\nZwei.\r\n\r\nDrei.\n\n\n"_s
            << QStringList { u"Eins."_s, u"Zwei."_s, u"Drei."_s };
    }

    void paragraphs()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(summaryParagraphs(text), expected);
    }

    void taskNotes()
    {
        const L& de = L::forLocale(u"de"_s);
        const L& en = L::forLocale(u"en"_s);
        mebrix::summary::Insight task {
            .text = u"Angebot schicken"_s, .assignee = u"Anna"_s, .due = u"Freitag"_s
        };
        // The caller picks the separator, and it appears only between two parts, as the checks
        // with one part left show.
        QCOMPARE(taskNote(task, de, u"   "_s), u"Person: Anna   Frist: Freitag"_s);
        QCOMPARE(taskNote(task, en, u"   "_s), u"Person: Anna   Due: Freitag"_s);
        // A name made of blanks counts as missing. With the due date gone too, the note is empty.
        task.assignee = u"  "_s;
        QCOMPARE(taskNote(task, de, u"   "_s), u"Frist: Freitag"_s);
        task.due.clear();
        QCOMPARE(taskNote(task, de, u"   "_s), QString());
        QCOMPARE(pageFooter(de, 2, 7), u"Seite 2 von 7"_s);
        QCOMPARE(pageFooter(en, 1, 1), u"Page 1 of 1"_s);
    }

    void reportBodyAndPath()
    {
        // A default choice means both parts. The format never appears in the body, as the Markdown
        // case below shows.
        QCOMPARE(buildExportEventsBody({}), QByteArray(R"({"parts":["summary","transcript"]})"));
        QCOMPARE(buildExportEventsBody({ .summary = false }), QByteArray(R"({"parts":["transcript"]})"));
        QCOMPARE(buildExportEventsBody({ .transcript = false, .format = ExportFormat::markdown }),
            QByteArray(R"({"parts":["summary"]})"));
        QCOMPARE(exportEventsPath(u"mtg-1"), u"/api/v1/sessions/mtg-1/export-events"_s);
        // The id is percent-encoded as a single path segment, so its slashes and question mark can
        // neither add segments nor start a query.
        QCOMPARE(exportEventsPath(u"a/../b?c"), u"/api/v1/sessions/a%2F..%2Fb%3Fc/export-events"_s);
    }

    void reportForStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<ExportReport>("expected");
        QTest::newRow("200") << 200 << ExportReport::logged;
        QTest::newRow("204") << 204 << ExportReport::logged;
        // Only 200 and 204 count as logged; other 2xx codes are not taken as success by their
        // range.
        QTest::newRow("201 unreadable") << 201 << ExportReport::failed;
        QTest::newRow("400") << 400 << ExportReport::failed;
        // 403 and 404 keep results of their own, apart from the general failure.
        QTest::newRow("403") << 403 << ExportReport::forbidden;
        QTest::newRow("404") << 404 << ExportReport::notSupported;
        QTest::newRow("500") << 500 << ExportReport::failed;
    }

    void reportForStatus()
    {
        QFETCH(int, status);
        QFETCH(ExportReport, expected);
        QCOMPARE(exportReportForStatus(status), expected);
    }

    void markdownEscaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"Budget für Q3"_s << u"Budget für Q3"_s;
        QTest::newRow("emphasis and code") << u"*a* _b_ `c`"_s << u"\\*a\\* \\_b\\_ \\`c\\`"_s;
        // Escaping the square brackets is enough to break the link, so the round ones stay as they
        // are.
        QTest::newRow("link and html") << u"[x](http://y) <b>"_s << u"\\[x\\](http://y) \\<b\\>"_s;
        QTest::newRow("heading") << u"# Titel"_s << u"\\# Titel"_s;
        QTest::newRow("list start") << u"- Punkt"_s << u"\\- Punkt"_s;
        QTest::newRow("quote start") << u"> Zitat"_s << u"\\> Zitat"_s;
        // The backslash goes before the dot, because Markdown lets it escape punctuation but not
        // digits.
        QTest::newRow("numbered start") << u"3. Punkt"_s << u"3\\. Punkt"_s;
        // A dash is special only at the start of a line, so it is left alone inside the text,
        // unlike the pipe in the next row.
        QTest::newRow("dash inside stays") << u"Kick-off - morgen"_s << u"Kick-off - morgen"_s;
        QTest::newRow("table pipe") << u"a | b"_s << u"a \\| b"_s;
    }

    void markdownEscaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(escapeMarkdown(text), expected);
    }
};

// Creates only a QCoreApplication, so the functions tested here must get by without widgets or
// fonts.
QTEST_GUILESS_MAIN(TestExportTexts)
#include "test_export_texts.moc"
