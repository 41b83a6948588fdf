// The export dialog and the whole export flow on real widgets (offscreen), with the report going
// to the appliance emulator. Only the platform's save dialog is replaced: the test hands the flow
// a path instead of clicking through a file chooser.
#include "controls/app_button.h"
#include "controls/controls_test_support.h"
#include "controls/notice_dialog.h"
#include "controls/segmented_toggle_bar.h"
#include "controls/sheet_card.h"
#include "export/export_dialog.h"
#include "export/meeting_export.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "status/reachability.h"
#include "support/emulator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace mebrix;
using namespace mebrix::exports;
using controls::ModalSheet;

// Runs the export coroutines against real sheets in one window. A test starts a task through
// collect(), clicks the sheet on top of m_window and polls the shared result until it is done.
// builder() and savingTo() feed the flow and record how far it got, so a cancel before building
// can be told from one after it. init() renews the window, the counters and the emulator's
// records, while the emulator and the temporary folder serve the whole class. Expected texts are
// German unless a test switches the language, which it then has to switch back.
Q_DECLARE_METATYPE(mebrix::exports::ExportOutcome)

namespace {

// done is separate from value because the start value can also be a real answer: a cancelled
// dialog yields std::nullopt, just what an optional holds before the task ends. T must be
// default-constructible.
template <typename T> struct Awaited {
    bool done = false;
    T value {};
};

// Lets a plain test slot watch a coroutine without awaiting it. The callback holds its own
// reference to the record, so a task that ends after a failed check has already left the test
// still writes to live memory.
template <typename T> std::shared_ptr<Awaited<T>> collect(QCoro::Task<T>&& task)
{
    auto result = std::make_shared<Awaited<T>>();
    task.then([result](T value) {
        result->value = std::move(value);
        result->done = true;
    });
    return result;
}

} // namespace

class TestExportFlow : public QObject {
    Q_OBJECT

    testing::Emulator m_emulator;
    // Parent of the sheets and the file dialog, so destroying it closes whatever a test left open.
    std::unique_ptr<QWidget> m_window;
    // Shared by all tests and data rows, so each one needs its own file names.
    QTemporaryDir m_folder;
    // Counts calls of the data builder; 0 proves the flow stopped before building.
    int m_builds = 0;
    // File names offered to the save dialog, one per call; empty means the flow never got that
    // far.
    QStringList m_suggested;

    // Port and fingerprint are read on each call, since they belong to the emulator that
    // initTestCase() starts.
    transport::PinnedConnection connection()
    {
        return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
            m_emulator.tokenFor(u"anna.schmidt"_s) };
    }

    // The title holds characters a file name cannot take, so the tests can see it cleaned in the
    // suggested name but unchanged in the document. The id has to match the paths used in
    // reports() and in the forced answers.
    meetings::Meeting meeting()
    {
        meetings::Meeting m;
        m.id = u"mtg-001"_s;
        m.title = u"Budget: Q3/Q4?"_s;
        m.createdAt = QDateTime(QDate(2026, 3, 5), QTime(9, 7));
        return m;
    }

    ExportDataBuilder builder()
    {
        // The choice is copied into the data, which is how the unticked parts reach the writer.
        // The lambda captures this and may only run while the test object lives.
        return [this](const ExportChoice& choice) {
            ++m_builds;
            MeetingExportData data;
            data.meeting = meeting();
            data.choice = choice;
            data.transcript = { { .text = u"Grüß Gott."_s, .offsetSeconds = 1.0 } };
            return data;
        };
    }

    // Answers the save dialog with `path` (none: the user cancelled it).
    ExportRunOptions savingTo(std::optional<QString> path)
    {
        return { .pickSaveLocation
            = [this, path](QWidget*, QString suggested, ExportFormat) -> QCoro::Task<std::optional<QString>> {
            // Noted before answering, so a cancelled save dialog leaves its entry too. The
            // captures live in the closure and not in the coroutine frame: a co_await placed
            // before the last use of path would need the closure to outlive it.
            m_suggested.append(suggested);
            co_return path;
        } };
    }

    // On the box itself: a check box only answers clicks on its indicator and label.
    static void clickBox(QCheckBox* box)
    {
        // Without a position QTest clicks the centre of the widget, which can lie beyond the end
        // of a short label. 8 pixels from the left at half height aims at the indicator.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    // Looked up on each call, as sheets come and go. Null means that no sheet is open or that the
    // top one is of another type.
    ExportDialog* dialog() { return qobject_cast<ExportDialog*>(ModalSheet::topSheet(m_window.get())); }
    controls::NoticeDialog* notice()
    {
        return qobject_cast<controls::NoticeDialog*>(ModalSheet::topSheet(m_window.get()));
    }

    // Reads what the emulator stored for the meeting, not what was sent to it. A report met by a
    // forced answer therefore does not show up here.
    QJsonArray reports()
    {
        return m_emulator.control("GET", u"/content/meetings/mtg-001"_s).body[u"exports"_s].toArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        testing::applyTestTheme(false);
        // A failed check in initTestCase() makes Qt Test skip the remaining tests, so none runs
        // without the emulator.
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
        QVERIFY(m_folder.isValid());
    }

    // Qt Test calls this before each data row as well, so the five rows of savedAndReported() each
    // start with a new window and empty lists.
    void init()
    {
        m_emulator.reset();
        m_emulator.clearRecords();
        // This instance is shared by the whole process and would carry its state from one test
        // into the next.
        status::Reachability::instance().resetForTesting();
        m_builds = 0;
        m_suggested.clear();
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 640);
        m_window->show();
        // Keyboard focus needs an active window; the Escape test sends its key to
        // QApplication::focusWidget().
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void dialogOffersPartsAndFormat()
    {
        // The sheet is already open when collect() returns, because the task runs at once up to
        // its first wait. That is why dialog() can be used without polling.
        auto result = collect(showExportDialog(m_window.get()));
        ExportDialog* sheet = dialog();
        QVERIFY(sheet);
        QCOMPARE(sheet->card()->width(), ExportDialog::kWidth);
        QVERIFY(sheet->summaryBox()->isChecked());
        QVERIFY(sheet->transcriptBox()->isChecked());
        QCOMPARE(sheet->summaryBox()->text(), u"Zusammenfassung, Beschlüsse und Aufgaben"_s);
        QCOMPARE(sheet->transcriptBox()->text(), u"Transkript mit Zeitmarken"_s);
        QCOMPARE(sheet->bodyLabel()->text(), u"Als PDF speichern, für Druck und Weitergabe."_s);
        QCOMPARE(sheet->saveButton()->text(), u"PDF speichern"_s);
        QCOMPARE(sheet->cancelButton()->text(), u"Abbrechen"_s);
        QVERIFY(sheet->saveButton()->isEnabled());

        // Unticking both leaves nothing to save; one box is enough again.
        clickBox(sheet->summaryBox());
        QVERIFY(sheet->saveButton()->isEnabled());
        clickBox(sheet->transcriptBox());
        QVERIFY(!sheet->saveButton()->isEnabled());
        // A disabled button ignores the click, so the task must still be pending afterwards.
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(!result->done);
        clickBox(sheet->transcriptBox());
        QVERIFY(sheet->saveButton()->isEnabled());

        // A picture for people to look at, showing the summary unticked and PDF selected. The
        // result of save() is not checked, so a failed write does not fail the test.
        m_window->grab().save(QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(u"export-dialog.png"_s));

        // Markdown changes the words, not the parts.
        sheet->formatToggle()->buttonFor(u"markdown"_s)->click();
        QCOMPARE(sheet->saveButton()->text(), u"Markdown speichern"_s);
        QCOMPARE(sheet->bodyLabel()->text(), u"Als Markdown speichern, für Wikis und Tickets."_s);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        // Guards the dereference in the next check.
        QVERIFY(result->value);
        // The summary was unticked once and stays off; the transcript was clicked twice and is on
        // again.
        QCOMPARE(*result->value,
            (ExportChoice { .summary = false, .transcript = true, .format = ExportFormat::markdown }));
    }

    void dialogCancelled()
    {
        auto result = collect(showExportDialog(m_window.get()));
        QVERIFY(dialog());
        QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value, std::nullopt);

        auto escaped = collect(showExportDialog(m_window.get()));
        // The key goes to the focused widget, so this also needs the sheet to have taken the focus
        // when it opened.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(escaped->done);
        QCOMPARE(escaped->value, std::nullopt);
    }

    void savedAndReported_data()
    {
        QTest::addColumn<int>("status"); // forced answer of the report, 0 for the real one
        QTest::addColumn<ExportOutcome>("expected");
        QTest::addColumn<QString>("message");
        QTest::newRow("logged") << 0 << ExportOutcome::saved << u"Das PDF wurde gespeichert."_s;
        // An empty 204 counts as a successful report, although the emulator stores nothing for it.
        QTest::newRow("204") << 204 << ExportOutcome::saved << u"Das PDF wurde gespeichert."_s;
        const QString withoutLog
            = u"Das PDF wurde gespeichert. Der Export konnte dem Gerät nicht gemeldet werden."_s;
        // A refused or failed report never turns a saved file into a failure; only the message
        // gets longer.
        QTest::newRow("404") << 404 << ExportOutcome::savedWithoutLog << withoutLog;
        QTest::newRow("403") << 403 << ExportOutcome::savedWithoutLog << withoutLog;
        QTest::newRow("500") << 500 << ExportOutcome::savedWithoutLog << withoutLog;
    }

    void savedAndReported()
    {
        QFETCH(int, status);
        QFETCH(ExportOutcome, expected);
        QFETCH(QString, message);
        if (status != 0) {
            // Answers the report request in place of the emulator's normal handling. The path
            // carries the id from meeting().
            m_emulator.addFault(
                { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/sessions/mtg-001/export-events"_s } } },
                    { u"respond"_s, QJsonObject { { u"status"_s, status }, { u"body"_s, u""_s } } } });
        }
        // The status keeps the rows apart, as in saved-404.pdf. With one common name the file
        // checks below could pass on the file of an earlier row.
        const QString path = m_folder.filePath(u"saved-%1.pdf"_s.arg(status));
        auto result
            = collect(runMeetingExport(connection(), m_window.get(), builder(), meeting(), savingTo(path)));
        QVERIFY(dialog());
        QTest::mouseClick(dialog()->saveButton(), Qt::LeftButton);
        // Building, writing and reporting all have to finish here, so the wait is longer than the
        // 5 seconds of QTRY_VERIFY.
        QTRY_VERIFY_WITH_TIMEOUT(result->done, 20000);
        QCOMPARE(result->value.outcome, expected);
        QCOMPARE(result->value.path, path);
        // Exactly one suggestion: the date of the meeting, then "Budget: Q3/Q4?" with the
        // forbidden characters turned into blanks, runs of blanks joined and the end trimmed.
        QCOMPARE(m_suggested, QStringList { u"2026-03-05-Budget Q3 Q4.pdf"_s });
        // Whatever the device said, the file is there and complete.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        // The end marker is what a file cut short would lack. trimmed() allows for a line break
        // after it.
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
        QCOMPARE(exportOutcomeMessage(result->value, l10n::L::active()), message);
        // Checked for every row, so the report must have gone out even where its answer was
        // forced.
        QCOMPARE(
            m_emulator.requests(1).last()[u"body"_s].toString(), uR"({"parts":["summary","transcript"]})"_s);
        QCOMPARE(reports().size(), status == 0 ? 1 : 0);
        // A missing report opens no notice; the message of the outcome carries that news.
        QVERIFY(!notice());
    }

    void markdownSaved()
    {
        const QString path = m_folder.filePath(u"saved.md"_s);
        auto result
            = collect(runMeetingExport(connection(), m_window.get(), builder(), meeting(), savingTo(path)));
        dialog()->formatToggle()->buttonFor(u"markdown"_s)->click();
        clickBox(dialog()->summaryBox());
        QTest::mouseClick(dialog()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(result->done, 20000);
        QCOMPARE(result->value.outcome, ExportOutcome::saved);
        QCOMPARE(result->value.format, ExportFormat::markdown);
        QCOMPARE(m_suggested, QStringList { u"2026-03-05-Budget Q3 Q4.md"_s });
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares the whole file: the title keeps its punctuation, the unticked summary leaves no
        // heading behind, and the offset of 1.0 seconds becomes 0:01.
        QCOMPARE(QString::fromUtf8(file.readAll()),
            u"# Budget: Q3/Q4?\n\n**Datum:** 05.03.2026, 09:07\n\n## Transkript\n\n- `0:01` Grüß Gott.\n"_s);
        QCOMPARE(exportOutcomeMessage(result->value, l10n::L::active()),
            u"Die Markdown-Datei wurde gespeichert."_s);
        // The device hears about the parts only.
        QCOMPARE(m_emulator.requests(1).last()[u"body"_s].toString(), uR"({"parts":["transcript"]})"_s);
    }

    void cancelledNeverReports()
    {
        // Cancelled in the export dialog: nothing is built.
        auto first
            = collect(runMeetingExport(connection(), m_window.get(), builder(), meeting(), savingTo(u"x"_s)));
        QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(first->done);
        QCOMPARE(first->value.outcome, ExportOutcome::cancelled);
        // The builder runs only once the export dialog has been confirmed.
        QCOMPARE(m_builds, 0);

        // Cancelled in the save dialog: built, nothing written or reported.
        auto second = collect(
            runMeetingExport(connection(), m_window.get(), builder(), meeting(), savingTo(std::nullopt)));
        QTest::mouseClick(dialog()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(second->done);
        QCOMPARE(second->value.outcome, ExportOutcome::cancelled);
        QCOMPARE(m_builds, 1);
        // Covers both runs, since the request list was last cleared in init().
        QVERIFY(m_emulator.requests().isEmpty());
    }

    void writeFailureShowsTheMessage()
    {
        const QString existing = m_folder.filePath(u"keep.pdf"_s);
        {
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        // A folder that does not exist cannot take the file.
        const QString path = m_folder.filePath(u"missing/folder/x.pdf"_s);
        auto result
            = collect(runMeetingExport(connection(), m_window.get(), builder(), meeting(), savingTo(path)));
        QTest::mouseClick(dialog()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(notice());
        // Searches all labels on the card, so the test does not depend on which of them holds the
        // message.
        const QList<QLabel*> labels = notice()->card()->findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* label : labels)
            texts.append(label->text());
        QVERIFY2(texts.contains(u"Der Export ist nicht gelungen. Bitte versuchen Sie es erneut."_s),
            qPrintable(texts.join(u'|')));
        QCOMPARE(notice()->button()->text(), u"Schließen"_s);
        // The flow waits for the notice to be closed before it hands back its result.
        QVERIFY(!result->done);
        QTest::mouseClick(notice()->button(), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value.outcome, ExportOutcome::failed);
        // The report follows a successful write, so a failed one must leave the device without any
        // request.
        QVERIFY(m_emulator.requests().isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void buildFailureShowsTheMessage()
    {
        // The flow has to catch what the builder throws and turn it into the notice and a failed
        // outcome.
        ExportDataBuilder failing
            = [](const ExportChoice&) -> MeetingExportData { throw std::runtime_error("kaputt"); };
        auto result
            = collect(runMeetingExport(connection(), m_window.get(), failing, meeting(), savingTo(u"x"_s)));
        QTest::mouseClick(dialog()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(notice());
        QTest::mouseClick(notice()->button(), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value.outcome, ExportOutcome::failed);
        // Shows the order of steps: the data is built before the user is asked for a path.
        QVERIFY(m_suggested.isEmpty());
    }

    void screenClosedWhileTheDialogIsOpen()
    {
        auto result
            = collect(runMeetingExport(connection(), m_window.get(), builder(), meeting(), savingTo(u"x"_s)));
        QVERIFY(dialog());
        // Destroys the open sheet along with its parent. The waiting task must then end as
        // cancelled instead of hanging, and must not touch the window again. The second reset() in
        // cleanup() does nothing.
        m_window.reset();
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value.outcome, ExportOutcome::cancelled);
        QCOMPARE(m_builds, 0);
    }

    void platformSaveDialog()
    {
        // The widget-based file dialog (the offscreen platform has no native one), opened window-modal.
        auto first = collect(
            pickSaveLocationWithDialog(m_window.get(), u"2026-03-05-Plan.pdf"_s, ExportFormat::pdf));
        QFileDialog* chooser = nullptr;
        // The macro repeats the whole expression, assignment included, until the dialog exists and
        // is visible.
        QTRY_VERIFY((chooser = m_window->findChild<QFileDialog*>()) && chooser->isVisible());
        QCOMPARE(chooser->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(chooser->defaultSuffix(), u"pdf"_s);
        QCOMPARE(QFileInfo(chooser->selectedFiles().value(0)).fileName(), u"2026-03-05-Plan.pdf"_s);
        chooser->setDirectory(m_folder.path());
        chooser->selectFile(m_folder.filePath(u"Plan"_s));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(chooser, "accept");
        QTRY_VERIFY(first->done);
        // The default suffix completes a name typed without one.
        QCOMPARE(first->value, std::optional<QString>(m_folder.filePath(u"Plan.pdf"_s)));

        // The next export starts in the same folder; cancelling gives no path.
        auto second = collect(pickSaveLocationWithDialog(m_window.get(), u"b.md"_s, ExportFormat::markdown));
        // Looks the dialog up again, because the pointer from the first run must not be reused.
        QTRY_VERIFY((chooser = m_window->findChild<QFileDialog*>()) && chooser->isVisible());
        // Both sides are resolved first, as the temporary folder may be reached through a symbolic
        // link.
        QCOMPARE(QDir(chooser->directory()).canonicalPath(), QDir(m_folder.path()).canonicalPath());
        QCOMPARE(chooser->defaultSuffix(), u"md"_s);
        chooser->reject();
        QTRY_VERIFY(second->done);
        QCOMPARE(second->value, std::nullopt);
    }

    void englishTexts()
    {
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        auto result = collect(showExportDialog(m_window.get()));
        QCOMPARE(dialog()->bodyLabel()->text(), u"Save as PDF, for printing and sharing."_s);
        QCOMPARE(dialog()->saveButton()->text(), u"Save PDF"_s);
        QCOMPARE(dialog()->summaryBox()->text(), u"Summary, decisions and tasks"_s);
        QCOMPARE(dialog()->transcriptBox()->text(), u"Transcript with timestamps"_s);
        QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        const l10n::L& en = l10n::L::forLocale(u"en"_s);
        // The format is left at its default, which is why the message speaks of a PDF.
        QCOMPARE(exportOutcomeMessage({ .outcome = ExportOutcome::savedWithoutLog }, en),
            u"The PDF has been saved. The export could not be reported to the device."_s);
        QCOMPARE(exportFailedMessage(en), u"The export did not succeed. Please try again."_s);
        // A failure has no outcome message, since the notice has already told the user.
        QCOMPARE(exportOutcomeMessage({ .outcome = ExportOutcome::failed }, en), std::nullopt);
        // The language holds for the whole process and init() does not set it, so it goes back
        // here for any test that follows.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }
};

QTEST_MAIN(TestExportFlow)
#include "test_export_flow.moc"
