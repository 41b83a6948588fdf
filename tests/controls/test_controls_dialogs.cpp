/*
 * Drives the modal dialogs with simulated key and mouse events and checks what their coroutines
 * hand back. A typical test starts a dialog through collect(), fetches the sheet on top with
 * openSheet(), acts on it, waits for the done flag and only then reads the value. The window is
 * built anew for each test, while language and theme are set once for the whole run, so a test
 * that changes either sets it back at its end. Much of the checking is about telling an answer
 * from no answer: an empty optional is a different result from false or from an empty text.
 */
#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "controls/confirm_dialog.h"
#include "controls/notice_dialog.h"
#include "controls/searchable_select_dialog.h"
#include "controls/sheet_card.h"
#include "controls/text_input_dialog.h"
#include "controls_test_support.h"
#include "l10n/active_language.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace mebrix;
using namespace mebrix::controls;

// What a dialog coroutine gave back, once it has.
template <typename T> struct Awaited {
    bool done = false;
    T value {};
};

// The continuation shares ownership of the result with the test. If a failed check makes the test
// return early, the dialog can still finish later and write into valid memory. The tests count on
// the dialog being open as soon as this returns, since they look for the sheet on the next line.
template <typename T> std::shared_ptr<Awaited<T>> collect(QCoro::Task<T>&& task)
{
    auto result = std::make_shared<Awaited<T>>();
    task.then([result](T value) {
        result->value = std::move(value);
        // Set after the value, so a test that sees the flag can read the value.
        result->done = true;
    });
    return result;
}

// Qt Test runs the private slots in the order they are declared, with init() before and cleanup()
// after each test.
class TestControlsDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // Stands for the page under a sheet. It belongs to m_window and must not be used once that is
    // reset.
    QPushButton* m_beneath = nullptr;

    // Gives null both when no sheet is open and when the top one is of another type, so a check on
    // the pointer also checks which dialog was opened.
    template <class Sheet> Sheet* openSheet()
    {
        auto* sheet = qobject_cast<Sheet*>(ModalSheet::topSheet(m_window.get()));
        return sheet;
    }

    // For example, "confirm" with dark set gives controls-confirm-dark.png in the build directory.
    static QString galleryFile(const QString& name, bool dark)
    {
        return QDir(QStringLiteral(QT_TESTCASE_BUILDDIR))
            .filePath(u"controls-%1-%2.png"_s.arg(name, dark ? u"dark"_s : u"light"_s));
    }

    // A press and release on the scrim, well away from the card.
    void clickOutside(ModalSheet* sheet) { QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(8, 8)); }

private Q_SLOTS:
    void initTestCase()
    {
        // The tests compare built-in labels such as "Abbrechen" and "Kein Treffer.", so the
        // language must not depend on the machine they run on.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        testing::applyTestTheme(false);
    }

    void init()
    {
        // A fresh window for each test keeps a sheet left open by a failed test away from the next
        // one.
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 640);
        auto* layout = new QVBoxLayout(m_window.get());
        m_beneath = new QPushButton(u"Darunter"_s, m_window.get());
        layout->addWidget(m_beneath);
        layout->addStretch();
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        // QApplication::focusWidget() reports a widget only while its window is active. Without
        // this wait, the focus checks and the keys sent to the focus widget would have no target.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_beneath->setFocus();
    }

    // Harmless when a test has already destroyed the window itself, as resetting an empty pointer
    // does nothing.
    void cleanup() { m_window.reset(); }

    void plainConfirmDismissedOutside()
    {
        auto result = collect(showConfirmDialog(m_window.get(),
            { .title = u"Aus dem Projekt nehmen?"_s,
                .body = u"Gelöscht wird nichts."_s,
                .confirmLabel = u"Herausnehmen"_s }));
        auto* sheet = openSheet<ConfirmDialog>();
        QVERIFY(sheet);
        QCOMPARE(sheet->card()->width(), 440);
        // The sheet covers the whole window, not just the card, which is how it catches clicks
        // meant for what lies beneath.
        QCOMPARE(sheet->geometry(), m_window->rect());
        // The confirm button has the focus; the card is announced as a dialog with the title.
        QCOMPARE(QApplication::focusWidget(), sheet->confirmButton());
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(sheet->card());
        QCOMPARE(card->role(), QAccessible::Dialog);
        QCOMPARE(card->text(QAccessible::Name), u"Aus dem Projekt nehmen?"_s);
        QCOMPARE(sheet->cancelButton()->text(), u"Abbrechen"_s);

        // A click on the card itself does nothing.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->card()->geometry().topLeft() + QPoint(4, 4));
        QVERIFY(!sheet->isFinished());

        clickOutside(sheet);
        // The coroutine may resume from the event loop instead of inside the click, so the result
        // is waited for.
        QTRY_VERIFY(result->done);
        // No value means the question was left unanswered. That is kept apart from false, which
        // the cancel button of the destructive dialog returns below.
        QCOMPARE(result->value, std::nullopt);
        // The focus goes back where it was.
        QCOMPARE(QApplication::focusWidget(), m_beneath);
    }

    void plainConfirmEscapeAndEnter()
    {
        auto escaped
            = collect(showConfirmDialog(m_window.get(), { .title = u"A"_s, .confirmLabel = u"OK"_s }));
        // The key goes to whatever has the focus, not to the sheet, so this also depends on the
        // dialog having taken the focus when it opened.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(escaped->done);
        QCOMPARE(escaped->value, std::nullopt);

        auto entered
            = collect(showConfirmDialog(m_window.get(), { .title = u"B"_s, .confirmLabel = u"OK"_s }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(entered->done);
        // Return lands on the confirm button, which holds the focus first in a plain dialog.
        QCOMPARE(entered->value, std::optional(true));
    }

    // With the destructive flag the defaults turn round: the cancel button gets the focus first,
    // and neither the scrim nor Escape closes the dialog. Only an explicit choice ends it.
    void destructiveConfirmLeavesOnlyThroughButtons()
    {
        auto result = collect(showConfirmDialog(m_window.get(),
            { .title = u"Meeting löschen?"_s,
                .body = u"Das Meeting wird markiert."_s,
                .confirmLabel = u"Löschen"_s,
                .cancelLabel = u"Behalten"_s,
                .destructive = true }));
        auto* sheet = openSheet<ConfirmDialog>();
        QVERIFY(sheet);
        QCOMPARE(sheet->confirmButton()->variant(), AppButtonVariant::danger);
        QCOMPARE(sheet->cancelButton()->text(), u"Behalten"_s);
        // Enter on the first focus must not destroy anything.
        QCOMPARE(QApplication::focusWidget(), sheet->cancelButton());

        clickOutside(sheet);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Runs the event loop once, so that a close that was merely queued would show up before
        // the checks that nothing happened.
        QTest::qWait(0);
        QVERIFY(!sheet->isFinished());
        QVERIFY(!result->done);

        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        // Pressing the button is an answer, so the result is false and not empty.
        QCOMPARE(result->value, std::optional(false));
    }

    void noticeClosesOnlyThroughItsButton()
    {
        // The notice has nothing to return, and Awaited needs a value to hold. Chaining a
        // continuation that yields true lets collect() serve here as well.
        auto result = collect(showNoticeDialog(m_window.get(),
            { .title = u"Konto gesperrt"_s,
                .text = u"Ihr Konto wurde gesperrt."_s,
                .buttonLabel = u"Zur Anmeldung"_s })
                                  .then([] { return true; }));
        auto* sheet = openSheet<NoticeDialog>();
        QVERIFY(sheet);
        clickOutside(sheet);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::qWait(0);
        QVERIFY(!sheet->isFinished());
        QCOMPARE(QApplication::focusWidget(), sheet->button());
        // Space presses the focused button, the one way out that this test leaves.
        QTest::keyClick(sheet->button(), Qt::Key_Space);
        QTRY_VERIFY(result->done);
    }

    void textInputReturnsTextAsTyped()
    {
        auto result = collect(showTextInputDialog(m_window.get(),
            { .title = u"Meeting umbenennen"_s, .fieldLabel = u"Titel"_s, .initialText = u"Alt"_s }));
        auto* sheet = openSheet<TextInputDialog>();
        QVERIFY(sheet);
        // The field has the focus at once, named by its label, with the old text selected.
        QCOMPARE(QApplication::focusWidget(), sheet->field()->lineEdit());
        QCOMPARE(QAccessible::queryAccessibleInterface(sheet->field()->lineEdit())->text(QAccessible::Name),
            u"Titel"_s);
        QCOMPARE(sheet->saveButton()->text(), u"Speichern"_s);
        // Typing replaces the selected old text, so "Alt" must not appear in the result. The
        // blanks at both ends show that the dialog does not trim what it returns.
        QTest::keyClicks(sheet->field()->lineEdit(), u"  Neu  "_s);
        QTest::keyClick(sheet->field()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value, std::optional(u"  Neu  "_s));
    }

    void textInputCancelAndSave()
    {
        auto cancelled
            = collect(showTextInputDialog(m_window.get(), { .title = u"T"_s, .fieldLabel = u"F"_s }));
        auto* sheet = openSheet<TextInputDialog>();
        QTest::keyClicks(sheet->field()->lineEdit(), u"x"_s);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(cancelled->done);
        // The typed "x" is dropped: cancelling returns no value, not the text so far.
        QCOMPARE(cancelled->value, std::nullopt);

        auto saved = collect(showTextInputDialog(m_window.get(), { .title = u"T"_s, .fieldLabel = u"F"_s }));
        // Fetched again because the earlier pointer belongs to the dialog that has just finished.
        sheet = openSheet<TextInputDialog>();
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(saved->done);
        // Saving an empty field is still an answer. The caller gets an optional that holds an
        // empty text and can tell it from a cancel.
        QCOMPARE(saved->value, std::optional(QString()));
    }

    void searchableSelectEnter()
    {
        const QList<SearchableSelectItem> items { { u"p1"_s, u"Alpha"_s, colorDotIcon(Qt::red) },
            { u"p2"_s, u"Beta"_s, {} }, { u"p3"_s, u"Alphabet"_s, {} } };
        auto result = collect(showSearchableSelect(m_window.get(),
            { .title = u"Projekt wählen"_s,
                .searchHint = u"Projekt suchen"_s,
                .preselected = u"p2"_s,
                .items = items }));
        auto* sheet = openSheet<SearchableSelectDialog>();
        QVERIFY(sheet);
        QCOMPARE(sheet->card()->width(), 520);
        QCOMPARE(QApplication::focusWidget(), sheet->searchField());
        // The preselected entry does not narrow the list: with an empty search, all the items show
        // in the order given.
        QCOMPARE(sheet->visibleValues(), (QStringList { u"p1"_s, u"p2"_s, u"p3"_s }));

        // Two visible: Enter does nothing.
        QTest::keyClicks(sheet->searchField(), u" ALP"_s);
        // The search ignores case and the leading blank, so " ALP" matches "Alpha" and "Alphabet"
        // but not "Beta".
        QCOMPARE(sheet->visibleValues(), (QStringList { u"p1"_s, u"p3"_s }));
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QTest::qWait(0);
        QVERIFY(!result->done);
        QVERIFY(!sheet->isFinished());

        // One visible: Enter picks it.
        QTest::keyClicks(sheet->searchField(), u"hab "_s);
        // The keys add to what is already there, so the field now holds " ALPhab ", and only
        // "Alphabet" contains that once the blanks are ignored.
        QCOMPARE(sheet->visibleValues(), (QStringList { u"p3"_s }));
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value, std::optional(u"p3"_s));
    }

    void searchableSelectNoMatchAndClick()
    {
        QList<SearchableSelectItem> items;
        // Thirty rows are more than the list may show at its maximum height, which forces the
        // scroll bar checked below.
        for (int i = 0; i < 30; ++i)
            items.append({ u"v%1"_s.arg(i), u"Nutzer %1"_s.arg(i), {} });
        auto result = collect(showSearchableSelect(
            m_window.get(), { .title = u"Freigeben"_s, .searchHint = u"Nutzer wählen"_s, .items = items }));
        auto* sheet = openSheet<SearchableSelectDialog>();
        QVERIFY(sheet->list()->height() <= SearchableSelectDialog::maxListHeight);
        QVERIFY(sheet->list()->verticalScrollBar()->maximum() > 0);

        QTest::keyClicks(sheet->searchField(), u"zz"_s);
        // With no match the label takes the place of the list, and Enter has nothing to pick.
        QVERIFY(sheet->list()->isHidden());
        QVERIFY(sheet->noMatchLabel()->isVisible());
        QCOMPARE(sheet->noMatchLabel()->text(), u"Kein Treffer."_s);
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QTest::qWait(0);
        QVERIFY(!result->done);

        sheet->searchField()->clear();
        QTest::keyClicks(sheet->searchField(), u"Nutzer 2"_s); // "Nutzer 2" and "Nutzer 20".."29"
        QCOMPARE(sheet->visibleValues().size(), 11);
        // Filtering hides rows without removing them, so row 21 is still "v21". It is the third
        // visible row, after 2 and 20, and so near the top of the viewport.
        QListWidgetItem* item = sheet->list()->item(21);
        QTest::mouseClick(
            sheet->list()->viewport(), Qt::LeftButton, {}, sheet->list()->visualItemRect(item).center());
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value, std::optional(u"v21"_s));
    }

    void searchableSelectCancel()
    {
        auto result = collect(showSearchableSelect(
            m_window.get(), { .title = u"T"_s, .searchHint = u"S"_s, .items = { { u"a"_s, u"A"_s, {} } } }));
        QTest::mouseClick(openSheet<SearchableSelectDialog>()->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        // Cancelling a selection gives no value, the same as dismissing it.
        QCOMPARE(result->value, std::nullopt);
    }

    // Nothing beneath the sheet is reachable while it is open.
    void sheetIsModal()
    {
        int fired = 0;
        auto* shortcut = new QShortcut(QKeySequence(u"Ctrl+K"_s), m_window.get());
        connect(shortcut, &QShortcut::activated, this, [&fired] { ++fired; });
        // Fired once without a sheet to prove that the shortcut works at all. Otherwise the
        // unchanged count further down would say nothing.
        QTest::keyClick(m_beneath, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(fired, 1);

        auto result
            = collect(showConfirmDialog(m_window.get(), { .title = u"T"_s, .confirmLabel = u"OK"_s }));
        auto* sheet = openSheet<ConfirmDialog>();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(fired, 1);

        // Tab goes round inside the card.
        QWidgetList seen;
        // Four steps are more than the two buttons need, so a focus that slipped out of the card
        // would turn up in the list.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.append(QApplication::focusWidget());
        }
        for (QWidget* widget : seen)
            QVERIFY2(sheet->isAncestorOf(widget), widget->metaObject()->className());
        QVERIFY(seen.contains(sheet->cancelButton()) && seen.contains(sheet->confirmButton()));

        // Something beneath grabbing the focus gets it taken back.
        m_beneath->setFocus();
        // Checked without waiting: the sheet has to react within the focus change itself.
        QVERIFY(sheet->isAncestorOf(QApplication::focusWidget()));

        // A click on the button beneath lands on the scrim (and dismisses this plain sheet).
        QSignalSpy clicked(m_beneath, &QPushButton::clicked);
        // The sheet fills the window from its top left corner, so a position in the window is the
        // same position on the sheet.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, m_beneath->geometry().center());
        QCOMPARE(clicked.count(), 0);
        QTRY_VERIFY(result->done);
    }

    // The awaiting coroutine resumes even when the window goes away with the sheet.
    void windowClosedUnderTheSheet()
    {
        auto result
            = collect(showConfirmDialog(m_window.get(), { .title = u"T"_s, .confirmLabel = u"OK"_s }));
        QVERIFY(openSheet<ConfirmDialog>());
        // Destroys the sheet along with its parent window, with no button, key or click to end the
        // dialog. The caller must see the same empty result as after a dismissal.
        m_window.reset();
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value, std::nullopt);
    }

    // Saves pictures of two dialogs in both themes for a person to look at. Nothing is compared
    // with a stored image; the test fails only if a picture cannot be saved or a dialog does not
    // end.
    void gallery()
    {
        for (const bool dark : { false, true }) {
            testing::applyTestTheme(dark);
            auto confirm = collect(showConfirmDialog(m_window.get(),
                { .title = u"Meeting löschen?"_s,
                    .body = u"Das Meeting wird auf dem Gerät als gelöscht markiert. Die Daten bleiben dort "
                            u"und lassen "
                            u"sich wiederherstellen."_s,
                    .confirmLabel = u"Löschen"_s,
                    .destructive = true }));
            // Lets pending layout and paint events run before the window is grabbed.
            QCoreApplication::processEvents();
            QVERIFY(m_window->grab().save(galleryFile(u"confirm"_s, dark)));
            // Ended from code because a destructive dialog ignores Escape and clicks outside. It
            // has to be gone before the next one opens, so that neither the picture nor
            // openSheet() picks up the wrong sheet.
            openSheet<ConfirmDialog>()->finish(SheetOutcome::cancelled);
            QTRY_VERIFY(confirm->done);

            QList<SearchableSelectItem> items { { QString(), u"Kein Projekt"_s, {} } };
            const QList<QColor> colours { QColor(0x1E7A6B), QColor(0x2E6DA4), QColor(0x8A5A0A),
                QColor(0xA3261E) };
            const QStringList names { u"Haushalt 2026"_s, u"Umzug Standort Nord"_s, u"Personalrat"_s,
                u"IT-Sicherheit"_s, u"Kundenprojekt Albrecht"_s, u"Jour fixe"_s, u"Schulungen"_s };
            // Seven names share four colours, so the fifth name starts again with the first
            // colour.
            for (int i = 0; i < names.size(); ++i)
                items.append({ u"p%1"_s.arg(i), names[i], colorDotIcon(colours[i % colours.size()]) });
            auto select = collect(showSearchableSelect(m_window.get(),
                { .title = u"Projekt wählen"_s,
                    .searchHint = u"Projekt suchen"_s,
                    .preselected = u"p1"_s,
                    .items = items }));
            QCoreApplication::processEvents();
            QVERIFY(m_window->grab().save(galleryFile(u"select"_s, dark)));
            openSheet<SearchableSelectDialog>()->finish(SheetOutcome::dismissed);
            QTRY_VERIFY(select->done);
        }
        // The theme belongs to the whole application, so the light one is restored for the tests
        // that follow.
        testing::applyTestTheme(false);
    }

    void englishTexts()
    {
        // Switched before the dialog is created, so that it is built with the English texts.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        auto result = collect(
            showSearchableSelect(m_window.get(), { .title = u"T"_s, .searchHint = u"S"_s, .items = {} }));
        auto* sheet = openSheet<SearchableSelectDialog>();
        QCOMPARE(sheet->noMatchLabel()->text(), u"No matches."_s);
        QCOMPARE(sheet->cancelButton()->text(), u"Cancel"_s);
        // An empty item list counts as no match from the start, without any search text.
        QVERIFY(sheet->noMatchLabel()->isVisible());
        // The other tests expect German labels.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        sheet->finish(SheetOutcome::dismissed);
        QTRY_VERIFY(result->done);
    }
};

// Because the Q_OBJECT class is defined in this source file, its generated moc code has to be
// included after it.
QTEST_MAIN(TestControlsDialogs)
#include "test_controls_dialogs.moc"
