/*
 * Checks the single controls one by one: buttons, typewriter text, the child switcher, segmented
 * toggles, the status badge and text fields. Where a control animates, the tests tell the state it
 * is heading for, which is known at once, from the state on screen, which they wait for or set by
 * hand. Reduced motion removes that difference, and as it is a process-wide switch, init() turns
 * it off before each test. The last test draws the controls on one page and saves a picture for
 * each theme.
 */
#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "controls/segmented_toggle_bar.h"
#include "controls/sequential_switcher.h"
#include "controls/status_badge.h"
#include "controls/typewriter_text.h"
#include "controls_test_support.h"
#include "theme/system_appearance.h"

#include <QAccessible>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace mebrix;
using namespace mebrix::controls;

namespace {

// A plain line-art glyph, standing in for the app's icon set.
QIcon glyph(int kind)
{
    // 36 device pixels at a ratio of 2 make an icon of 18 by 18 units, and the coordinates below
    // are in those units.
    QPixmap pixmap(36, 36);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, so it is cleared before the lines are drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (kind) {
    case 0: // plus
        painter.drawLine(QPointF(9, 3), QPointF(9, 15));
        painter.drawLine(QPointF(3, 9), QPointF(15, 9));
        break;
    case 1: // clock
        painter.drawEllipse(QRectF(2, 2, 14, 14));
        painter.drawLine(QPointF(9, 9), QPointF(9, 5));
        painter.drawLine(QPointF(9, 9), QPointF(12, 11));
        break;
    default: // folder
        painter.drawRoundedRect(QRectF(2, 5, 14, 10), 2, 2);
        painter.drawLine(QPointF(2, 6), QPointF(7, 6));
        break;
    }
    return QIcon(pixmap);
}

// Every seventh character is a blank, which gives the text places to wrap: a count of 8 yields
// "abcdef h".
QString letters(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += (i % 7 == 6) ? u' ' : QChar(u'a' + i % 26);
    return text;
}

// Returns what a screen reader would announce, which can differ from the text on screen.
QString accessibleName(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

} // namespace

// There is no shared window here. Each test builds its controls on the stack, so they are gone
// when it returns, even after a failed check.
class TestControlsWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::applyTestTheme(false); }
    // Some tests turn reduced motion on and leave it on, and it would otherwise carry over to the
    // next test.
    void init() { theme::SystemAppearance::instance().setReducedMotion(false); }

    void busyButtonIgnoresClicks()
    {

        int runs = 0;
        AppButton button(u"Verbinden"_s, [&runs] { ++runs; });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QVERIFY(button.isEnabled());
        // The hand cursor goes with a button that can be pressed; once busy, it shows the plain
        // arrow.
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 1);

        button.setBusy(true);
        QVERIFY(!button.isEnabled());
        QVERIFY(button.isSpinning());
        // The target changes together with the state, while the drawn opacity follows by animation
        // and is waited for below.
        QCOMPARE(button.targetOpacity(), 0.45);
        QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
        // Tries the mouse, the keyboard and a call from code, since each could reach the action on
        // its own. The count must stay at 1.
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::keyClick(&button, Qt::Key_Space);
        button.click();
        QCOMPARE(runs, 1);
        QTRY_COMPARE(button.visualOpacity(), 0.45);

        button.setBusy(false);
        QVERIFY(!button.isSpinning());
        // Ending the busy state brings the same action back without setting it again.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 2);
    }

    void buttonWithoutActionIsDisabled()
    {
        // A button is enabled only while it has an action, so one made without it starts out
        // disabled and faded.
        AppButton button(u"Weiter"_s, AppButtonVariant::secondary);
        QVERIFY(!button.isEnabled());
        QCOMPARE(button.targetOpacity(), 0.45);
        int runs = 0;
        button.setAction([&runs] { ++runs; });
        QVERIFY(button.isEnabled());
        // Taking the action away disables the button again, so callers need no separate call for
        // that.
        button.setAction({});
        QVERIFY(!button.isEnabled());
    }

    void buttonKeyboard()
    {
        int runs = 0;
        AppButton button(u"Los"_s, [&runs] { ++runs; });
        button.show();
        QApplication::setActiveWindow(&button);
        QVERIFY(QTest::qWaitForWindowActive(&button));
        button.setFocus();
        QTest::keyClick(&button, Qt::Key_Return);
        // Return is given time to act, while the Space below is checked at once: a button fires on
        // the release of Space, and keyClick sends both the press and the release.
        QTRY_COMPARE(runs, 1);
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(runs, 2);

        // Busy while focused: the focus waits on the button instead of wandering to a neighbour.
        button.setBusy(true);
        QVERIFY(!button.hasFocus());
        button.setBusy(false);
        // Qt takes the focus from a widget that is disabled, so it has to come back when the busy
        // state ends. Without that, a keyboard user would lose their place after each action.
        QVERIFY(button.hasFocus());
    }

    void opacityStates()
    {
        AppButton button(u"Los"_s, [] {});
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // The three levels are 1.0 at rest, 0.86 while pressed and 0.45 when disabled.
        QCOMPARE(button.visualOpacity(), 1.0);
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(button.targetOpacity(), 0.86);
        QTRY_COMPARE(button.visualOpacity(), 0.86);
        QTest::mouseRelease(&button, Qt::LeftButton);

        // With reduced motion the end state shows at once.
        theme::SystemAppearance::instance().setReducedMotion(true);
        button.setAction({});
        // Compared directly, without waiting: no animation may run here.
        QCOMPARE(button.visualOpacity(), 0.45);
    }

    void iconOnlyButtonSpeaksItsLabel()
    {
        AppButton button(
            u"Neu laden"_s, [] {}, AppButtonVariant::text);
        button.setLeadingIcon(glyph(1));
        button.setIconOnly(true);
        // With the text hidden, the tooltip and the accessible name are what still tells the user
        // what the button does.
        QCOMPARE(button.toolTip(), u"Neu laden"_s);
        QCOMPARE(accessibleName(&button), u"Neu laden"_s);
        // Without its label the button is square.
        QCOMPARE(button.sizeHint().width(), button.sizeHint().height());

        AppButton labelled(u"Speichern"_s, [] {});
        QCOMPARE(accessibleName(&labelled), u"Speichern"_s);
        // A visible label needs no tooltip repeating it.
        QVERIFY(labelled.toolTip().isEmpty());
    }

    void shrinkingLabel()
    {
        AppButton button(
            u"Gerät nicht gefunden? Manuell verbinden"_s, [] {}, AppButtonVariant::text);
        const int full = button.sizeHint().width();
        // By default the label may not be cut, so the minimum width equals the preferred one.
        QCOMPARE(button.minimumSizeHint().width(), full);
        button.setShrinkLabel(true);
        // Once the label may shrink, a layout can squeeze the button to less than half its full
        // width.
        QVERIFY(button.minimumSizeHint().width() < full / 2);
        // Shortening affects only the drawing; the accessible name stays complete.
        QCOMPARE(accessibleName(&button), u"Gerät nicht gefunden? Manuell verbinden"_s);
    }

    // Typing takes 16 ms per character, up to 1400 ms. The rows sit on both sides of that limit:
    // 87 characters need 1392 ms, while 88 would need 1408 ms and are held at 1400.
    void typewriterDuration_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("durationMs");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("short") << 10 << 160;
        QTest::newRow("just under the cap") << 87 << 1392;
        QTest::newRow("capped") << 88 << 1400;
        QTest::newRow("200 characters") << 200 << 1400; // not 3200
    }

    // Runs once for each row of the table above.
    void typewriterDuration()
    {
        QFETCH(int, length);
        QFETCH(int, durationMs);
        QCOMPARE(TypewriterText::typingDurationMs(length), durationMs);
    }

    void typewriterProgress()
    {
        QCOMPARE(TypewriterText::visibleLengthAt(200, 0.5), 100);
        QCOMPARE(TypewriterText::visibleLengthAt(3, 0.5), 2); // 1.5 rounds up
        // 3 times 0.49 is 1.47, which rounds down to 1.
        QCOMPARE(TypewriterText::visibleLengthAt(3, 0.49), 1);
        QCOMPARE(TypewriterText::visibleLengthAt(7, 1.0), 7);

        const QString text = letters(200);
        TypewriterText typewriter;
        typewriter.resize(300, 200);
        // Without typing, the whole text shows at once. That gives the height which the typed run
        // must match from its first frame.
        typewriter.setText(text, false);
        QCOMPARE(typewriter.visibleLength(), 200);
        const int fullHeight = typewriter.heightForWidth(300);

        // Attached after the first setText(), so the spy counts only signals from the typed run.
        QSignalSpy typed(&typewriter, &TypewriterText::typed);
        typewriter.setText(text, true);
        QVERIFY(typewriter.isTyping());
        QCOMPARE(typewriter.typingAnimation().duration(), 1400);
        QCOMPARE(typewriter.visibleLength(), 0);
        // Laid out in full from the first frame: typing never changes the height.
        QCOMPARE(typewriter.heightForWidth(300), fullHeight);
        // A screen reader gets the full text at once, not the part typed so far.
        QCOMPARE(accessibleName(&typewriter), text);

        // The animation is moved by hand, so the result does not depend on the speed of the
        // machine. 700 of 1400 ms is half, which is 100 of 200 characters.
        typewriter.typingAnimation().setCurrentTime(700);
        QCOMPARE(typewriter.visibleLength(), 100);
        // Reaching the full duration stops the animation, which ends the typing and sends the
        // signal exactly once.
        typewriter.typingAnimation().setCurrentTime(1400);
        QCOMPARE(typewriter.visibleLength(), 200);
        QVERIFY(!typewriter.isTyping());
        QCOMPARE(typed.count(), 1);

        theme::SystemAppearance::instance().setReducedMotion(true);
        typewriter.setText(u"Sofort da"_s, true);
        QVERIFY(!typewriter.isTyping());
        // Although typing was asked for, reduced motion shows all 9 characters at once.
        QCOMPARE(typewriter.visibleLength(), 9);
    }

    void switcherQueuesTheNewest()
    {
        SequentialSwitcher switcher;
        switcher.show();
        QSignalSpy switched(&switcher, &SequentialSwitcher::switched);
        switcher.setChild(new QLabel(u"A"_s), u"a"_s);
        // The first child has nothing to replace, so it appears without a transition.
        QVERIFY(!switcher.isSwitching());
        QCOMPARE(switcher.currentIdentity(), u"a"_s);

        // The switcher takes over the widgets it is given. A QPointer turns null when its widget
        // is deleted, which lets the test see when each one is freed.
        QPointer<QWidget> b = new QLabel(u"B"_s);
        QPointer<QWidget> c = new QLabel(u"C"_s);
        QPointer<QWidget> d = new QLabel(u"D"_s);
        switcher.setChild(b, u"b"_s);
        QVERIFY(switcher.isSwitching());
        // The change to b is still running, so c has to wait, and d then takes its place in the
        // queue. The queue holds one child at most: the newest.
        switcher.setChild(c, u"c"_s);
        switcher.setChild(d, u"d"_s);
        QCOMPARE(switcher.queuedChild(), d.data());
        QTRY_VERIFY(c.isNull()); // an overtaken child is never shown

        // The running change to b is completed first; d follows from the queue without another
        // call.
        QTRY_COMPARE(switcher.currentIdentity(), u"d"_s);
        QTRY_VERIFY(!switcher.isSwitching());
        QCOMPARE(switcher.currentChild(), d.data());
        // A child that has been replaced is deleted, not just hidden.
        QTRY_VERIFY(b.isNull());
        // One signal each for a, b and d. The overtaken c is never reported.
        QCOMPARE(switched.size(), 3);
        QCOMPARE(switched.at(1).at(0).toString(), u"b"_s);
        QCOMPARE(switched.at(2).at(0).toString(), u"d"_s);
        QVERIFY(!d->graphicsEffect()); // no off-screen rendering once settled
    }

    void switcherSameIdentitySwapsAtOnce()
    {
        SequentialSwitcher switcher;
        switcher.show();
        switcher.setChild(new QLabel(u"Schritt 1"_s), u"manual"_s);
        QPointer<QWidget> first = switcher.currentChild();
        auto* again = new QLabel(u"Schritt 1, neu"_s);
        switcher.setChild(again, u"manual"_s);
        // The same identity means the same content in a newer version, so the new widget replaces
        // the old one without a transition.
        QVERIFY(!switcher.isSwitching());
        QCOMPARE(switcher.currentChild(), again);
        QTRY_VERIFY(first.isNull());

        theme::SystemAppearance::instance().setReducedMotion(true);
        auto* other = new QLabel(u"Anmelden"_s);
        switcher.setChild(other, u"signIn"_s);
        // With reduced motion, even a change of identity is finished when setChild() returns.
        QVERIFY(!switcher.isSwitching());
        QCOMPARE(switcher.currentChild(), other);
    }

    void segmentedToggle()
    {
        // The third segment is switched off, and its last field gives the reason, which appears as
        // its tooltip.
        const QList<SegmentedToggleItem> items { { u"byTime"_s, u"Nach Zeit"_s, glyph(1) },
            { u"byActivity"_s, u"Letzte Aktivität"_s, glyph(0) },
            { u"byProject"_s, u"Nach Projekt"_s, glyph(2), false, u"Projekte sind nicht erreichbar."_s } };
        SegmentedToggleBar bar(items, u"byTime"_s);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy clicked(&bar, &SegmentedToggleBar::itemClicked);
        // The highlight starts on the chosen button, with no animation on the first show.
        QCOMPARE(bar.selectionRect(), QRectF(bar.buttonFor(u"byTime"_s)->geometry()));

        QTest::mouseClick(bar.buttonFor(u"byActivity"_s), Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).toString(), u"byActivity"_s);
        // The owner decides: nothing moved yet.
        QCOMPARE(bar.value(), u"byTime"_s);

        QTest::mouseClick(bar.buttonFor(u"byProject"_s), Qt::LeftButton);
        // Still 1: a disabled segment reports no click.
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(bar.buttonFor(u"byProject"_s)->toolTip(), u"Projekte sind nicht erreichbar."_s);

        bar.setValue(u"byActivity"_s);
        QVERIFY(bar.buttonFor(u"byActivity"_s)->isChecked());
        QVERIFY(!bar.buttonFor(u"byTime"_s)->isChecked());
        // The highlight slides to its new place, so the drawn rectangle is waited for until it
        // meets the target.
        QTRY_COMPARE(bar.selectionRect(), bar.selectionTarget());

        // Keyboard: arrows move between enabled segments, Space picks.
        bar.buttonFor(u"byTime"_s)->setFocus();
        QTest::keyClick(bar.buttonFor(u"byTime"_s), Qt::Key_Right);
        QVERIFY(bar.buttonFor(u"byActivity"_s)->hasFocus());
        QTest::keyClick(bar.buttonFor(u"byActivity"_s), Qt::Key_Right); // the disabled one is skipped
        QVERIFY(bar.buttonFor(u"byActivity"_s)->hasFocus());
        QTest::keyClick(bar.buttonFor(u"byActivity"_s), Qt::Key_Space);
        // The focused segment is already the chosen one, and the click is reported all the same.
        // An owner must expect clicks that change nothing.
        QCOMPARE(clicked.size(), 2);

        // Unlike the bar above, this control takes over the clicked value itself and then reports
        // the change, so no owner has to call setValue().
        SegmentedToggle toggle(items, u"byTime"_s);
        toggle.setCompact(true);
        QSignalSpy changed(&toggle, &SegmentedToggle::valueChanged);
        toggle.show();
        QTest::mouseClick(toggle.buttonFor(u"byActivity"_s), Qt::LeftButton);
        QCOMPARE(toggle.value(), u"byActivity"_s);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(accessibleName(toggle.buttonFor(u"byActivity"_s)), u"Letzte Aktivität"_s);
        // Compact mode offers the label as a tooltip, and the accessible name keeps it too.
        QCOMPARE(toggle.buttonFor(u"byTime"_s)->toolTip(), u"Nach Zeit"_s);
    }

    void segmentedToggleItemsChangedFromClick()
    {
        // The owner swaps the items from inside the click (as a grouping toggle does when the
        // choice changes what is available): the clicked button must outlive its own click.
        const auto itemsFor = [](const QString& chosen) {
            return QList<SegmentedToggleItem> { { u"byTime"_s, u"Nach Zeit"_s, glyph(1) },
                { u"byActivity"_s, u"Letzte Aktivität"_s, glyph(0), chosen != u"byActivity"_s },
                { u"byProject"_s, u"Nach Projekt"_s, glyph(2) } };
        };
        SegmentedToggleBar bar(itemsFor(u"byTime"_s), u"byTime"_s);
        int rebuilds = 0;
        connect(&bar, &SegmentedToggleBar::itemClicked, &bar, [&](const QString& chosen) {
            // This replaces the buttons while one of them is still handling its click, so the bar
            // may not delete that one on the spot. setValue() comes second so that the selection
            // applies to the new buttons.
            bar.setItems(itemsFor(chosen));
            bar.setValue(chosen);
            ++rebuilds;
        });
        bar.show();
        QApplication::setActiveWindow(&bar);
        QVERIFY(QTest::qWaitForWindowActive(&bar));

        // Watches the old button without owning it, to show both that it is replaced and that it
        // is freed later.
        const QPointer<QAbstractButton> clicked = bar.buttonFor(u"byProject"_s);
        QTest::mouseClick(clicked, Qt::LeftButton);
        QCOMPARE(rebuilds, 1);
        QVERIFY(bar.buttonFor(u"byProject"_s) != clicked);
        QVERIFY(bar.buttonFor(u"byProject"_s)->isChecked());
        QTRY_VERIFY(clicked.isNull()); // freed from the event loop, after its click

        // By keyboard, the focus moves to the new button of the same choice.
        bar.buttonFor(u"byTime"_s)->setFocus();
        QTest::keyClick(bar.buttonFor(u"byTime"_s), Qt::Key_Space);
        QCOMPARE(rebuilds, 2);
        QVERIFY(bar.buttonFor(u"byTime"_s)->hasFocus());
        // The replaced buttons stay children of the bar until the event loop deletes them. The
        // wait for three shows that they do not pile up over the rebuilds.
        QTRY_COMPARE(bar.findChildren<QAbstractButton*>().size(), 3);

        // A click on a choice that disables itself hands the focus to the selected one.
        bar.buttonFor(u"byActivity"_s)->setFocus();
        QTest::keyClick(bar.buttonFor(u"byActivity"_s), Qt::Key_Space);
        QVERIFY(!bar.buttonFor(u"byActivity"_s)->isEnabled());
        // A choice that is no longer available can still be the selected one: setValue() accepts a
        // disabled segment.
        QCOMPARE(bar.value(), u"byActivity"_s);
    }

    void statusBadge()
    {
        StatusBadge badge(u"Sicher verbunden"_s, StatusTone::success);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&badge);
        // The badge is announced as plain text, not as something that can be operated.
        QCOMPARE(face->role(), QAccessible::StaticText);
        QCOMPARE(face->text(QAccessible::Name), u"Sicher verbunden"_s);
        // Compared with the tokens of the current theme instead of fixed colours, so the test
        // still holds when the palette changes. The neutral tone has no colour of its own and uses
        // that of muted text.
        QCOMPARE(StatusBadge::toneColor(StatusTone::success), theme::colors().success);
        QCOMPARE(StatusBadge::toneColor(StatusTone::warning), theme::colors().warning);
        QCOMPARE(StatusBadge::toneColor(StatusTone::neutral), theme::colors().textMuted);
    }

    void textField()
    {
        AppTextField field;
        field.setLabel(u"Passwort"_s);
        field.setObscured(true);
        field.setMaxLength(5);
        QSignalSpy edited(&field, &AppTextField::edited);
        QSignalSpy submitted(&field, &AppTextField::submitted);
        field.show();
        QTest::keyClicks(field.lineEdit(), u"geheim123"_s);
        // The limit of 5 applies while typing: "geheim123" stops at "gehei".
        QCOMPARE(field.text(), u"gehei"_s);
        // One signal for each accepted character; the four refused keys send none.
        QCOMPARE(edited.size(), 5);
        QTest::keyClick(field.lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(accessibleName(field.lineEdit()), u"Passwort"_s);
        // The mask character comes from the style, so the style is asked with this field as the
        // widget, the way the line edit does when it paints.
        QCOMPARE(field.lineEdit()->style()->styleHint(
                     QStyle::SH_LineEdit_PasswordCharacter, nullptr, field.lineEdit()),
            0x2022);
        field.setText(u"ab"_s);
        // Still 5, because setting text from code does not count as an edit. A handler of edited()
        // can therefore call setText() without triggering itself.
        QCOMPARE(edited.size(), 5);

        field.setErrorText(u"Bitte ein Passwort eingeben."_s);
        QVERIFY(field.errorWidget()->isVisible());
        // The dynamic property marks the inner line edit as faulty, and a style sheet can select
        // on it.
        QVERIFY(field.lineEdit()->property("invalid").toBool());
        field.setErrorText(std::nullopt);
        QVERIFY(field.errorWidget()->isHidden());

        // Calling setLines() turns the control into a multi-line field, and textEdit() then gives
        // the inner editor.
        AppTextField multi;
        multi.setHint(u"Beschreibung (optional)"_s);
        multi.setLines(3, 6);
        multi.show();
        QVERIFY(multi.textEdit());
        // Without a label, the hint serves as the accessible name.
        QCOMPARE(accessibleName(multi.textEdit()), u"Beschreibung (optional)"_s);
        const int three = multi.textEdit()->height();
        // Nine lines are more than the upper limit of six, so the field grows from three lines and
        // then stops.
        multi.setText(u"1\n2\n3\n4\n5\n6\n7\n8\n9"_s);
        const int six = multi.textEdit()->height();
        QVERIFY(six > three);
        multi.setText(u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11"_s);
        // Two more lines change nothing once the limit is reached; from there on the text has to
        // scroll.
        QCOMPARE(multi.textEdit()->height(), six);
    }

    // Saves one picture of the controls per theme for a person to look at; the pixels are not
    // compared with anything.
    void gallery()
    {
        for (const bool dark : { false, true }) {
            testing::applyTestTheme(dark);
            // The page lives inside the loop, so its controls are destroyed and built again under
            // the second theme. The controls created with new are handed to layouts of this page,
            // which makes the page their parent.
            QWidget page;
            page.setAutoFillBackground(true);
            auto* grid = new QVBoxLayout(&page);
            grid->setContentsMargins(24, 24, 24, 24);
            grid->setSpacing(14);

            auto* buttons = new QHBoxLayout;
            buttons->addWidget(new AppButton(
                u"Verbinden"_s, [] {}, AppButtonVariant::primary));
            auto* withIcon = new AppButton(
                u"Neu"_s, [] {}, AppButtonVariant::secondary);
            withIcon->setLeadingIcon(glyph(0));
            buttons->addWidget(withIcon);
            buttons->addWidget(new AppButton(
                u"Zurück"_s, [] {}, AppButtonVariant::text));
            auto* danger = new AppButton(
                u"Löschen"_s, [] {}, AppButtonVariant::danger);
            danger->setLeadingIcon(glyph(2));
            buttons->addWidget(danger);
            auto* busy = new AppButton(
                u"Anmelden"_s, [] {}, AppButtonVariant::primary);
            busy->setBusy(true);
            buttons->addWidget(busy);
            // Given no action, this button shows the disabled look.
            buttons->addWidget(new AppButton(u"Deaktiviert"_s, AppButtonVariant::primary));
            auto* iconOnly = new AppButton(
                u"Neu laden"_s, [] {}, AppButtonVariant::secondary);
            iconOnly->setLeadingIcon(glyph(1));
            iconOnly->setIconOnly(true);
            buttons->addWidget(iconOnly);
            buttons->addStretch();
            grid->addLayout(buttons);

            auto* badges = new QHBoxLayout;
            badges->addWidget(new StatusBadge(u"Sicher verbunden"_s, StatusTone::success));
            badges->addWidget(new StatusBadge(u"Wird verarbeitet"_s, StatusTone::warning));
            badges->addWidget(new StatusBadge(u"Entwurf"_s));
            // The last segment is switched off, so one toggle shows a chosen, a free and a
            // disabled state side by side.
            auto* toggle = new SegmentedToggleBar(
                { { u"t"_s, u"Nach Zeit"_s, glyph(1) }, { u"a"_s, u"Letzte Aktivität"_s, glyph(0) },
                    { u"p"_s, u"Nach Projekt"_s, glyph(2), false } },
                u"a"_s);
            badges->addSpacing(16);
            badges->addWidget(toggle);
            auto* compact = new SegmentedToggleBar(
                { { u"t"_s, u"Nach Zeit"_s, glyph(1) }, { u"a"_s, u"Letzte Aktivität"_s, glyph(0) } },
                u"t"_s);
            compact->setCompact(true);
            badges->addWidget(compact);
            badges->addStretch();
            grid->addLayout(badges);

            auto* fields = new QHBoxLayout;
            auto* address = new AppTextField;
            address->setLabel(u"Adresse und Port"_s);
            address->setHint(u"mebrix.local:443 oder 192.168.1.50:8443"_s);
            address->setErrorText(u"Es fehlt die Adresse des Geräts."_s);
            fields->addWidget(address, 1, Qt::AlignTop);
            auto* password = new AppTextField;
            password->setLabel(u"Passwort"_s);
            password->setObscured(true);
            password->setText(u"geheim"_s);
            password->setSuffix(u"@firma"_s, u"Ihre Domäne"_s);
            fields->addWidget(password, 1, Qt::AlignTop);
            auto* search = new AppTextField;
            search->setLabel(u"Fingerabdruck"_s);
            search->setHint(u"64 Zeichen"_s);
            auto* paste = new AppButton(
                u"Einfügen"_s, [] {}, AppButtonVariant::secondary);
            search->setTrailing({ paste });
            fields->addWidget(search, 1, Qt::AlignTop);
            grid->addLayout(fields);

            auto* description = new AppTextField;
            description->setLabel(u"Beschreibung (optional)"_s);
            description->setLines(3, 6);
            description->setText(u"Ein Projekt sammelt die Gespräche zur selben Sache an einem Ort."_s);
            grid->addWidget(description);

            auto* typing = new TypewriterText(u"Wir besprechen heute die Planung für das dritte Quartal und "
                                              u"die offenen Punkte aus der letzten Runde."_s,
                true);
            // Stops the typing at a fixed point so that each run gives the same picture. The text
            // has 101 characters and so takes the full 1400 ms; at 900 ms, 65 of them are visible.
            typing->typingAnimation().setCurrentTime(900);
            typing->typingAnimation().pause();
            grid->addWidget(typing);
            grid->addStretch();

            page.resize(1000, 520);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            // Pending layout and paint events have to run first, or the picture could miss the
            // last changes.
            QCoreApplication::processEvents();
            const QString file
                = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR))
                      .filePath(dark ? u"controls-gallery-dark.png"_s : u"controls-gallery-light.png"_s);
            QVERIFY(page.grab().save(file));
        }
        // Back to light, since the theme outlives this test.
        testing::applyTestTheme(false);
    }
};

// Supplies a main() with a QApplication, which widgets need before the first one is created.
QTEST_MAIN(TestControlsWidgets)
#include "test_controls_widgets.moc"
