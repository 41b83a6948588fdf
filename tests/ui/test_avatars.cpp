/*
 * Tests the animal symbols that stand for users, from the list of choices up to the dialog that
 * offers them. A symbol comes from the chosen key or, without a known key, from a sum over the
 * name; the widgets then show its glyph and its label in the active language. The picker tests
 * send real mouse and key events. The dialog tests start a coroutine and wait for its answer. The
 * active language is shared by the whole process, so cleanup() sets it back to German after each
 * case.
 */
#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "theme/mebrix_app_theme.h"
#include "widgets/apply_theme.h"
#include "widgets/avatar_choices.h"
#include "widgets/avatar_welcome_dialog.h"
#include "widgets/mebrix_avatar.h"
#include "widgets/mebrix_avatar_name.h"
#include "widgets/mebrix_avatar_picker.h"
#include "widgets/meeting_owner_tag.h"

#include <QAccessible>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace mebrix;
using namespace mebrix::widgets;
using namespace Qt::StringLiterals;
using settings::AppLanguage;

class TestAvatars : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { l10n::ActiveLanguage::instance().setSetting(AppLanguage::german); }

    void choicesInOrder()
    {
        // The order is part of the behaviour, not just of the display: the sum over a name is an
        // index into this list. Moving or inserting a choice would give people without a chosen
        // key another symbol.
        QStringList keys;
        for (const AvatarChoice& c : avatarChoices())
            keys << c.key;
        QCOMPARE(keys,
            QStringList({ u"fuchs"_s, u"eule"_s, u"baer"_s, u"katze"_s, u"hase"_s, u"reh"_s, u"wolf"_s,
                u"luchs"_s, u"rabe"_s, u"reiher"_s, u"otter"_s, u"dachs"_s }));
        QCOMPARE(avatarChoice(u"fuchs"_s)->glyph, u"\U0001F98A"_s);
        QVERIFY(!avatarChoice(u"drache"_s));
    }

    // The rule behind the rows: add up the UTF-16 units of the name, keep the sum below 100003,
    // and take it modulo 12 as the index. The long name tells whether the first modulus is
    // applied, since 244000 mod 12 would be 4 and give the hare, not the bear at 2.
    void avatarForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty gives the fox") << QString() << u"fuchs"_s;
        QTest::newRow("A: 65 mod 12 = 5") << u"A"_s << u"reh"_s;
        QTest::newRow("Anna: 382 mod 12 = 10") << u"Anna"_s << u"otter"_s;
        // 2000 × 'z' = 244000, mod 100003 = 43994, mod 12 = 2: the modulus is applied on the way.
        QTest::newRow("long name wraps the sum") << QString(2000, u'z') << u"baer"_s;
        // UTF-16 code units, not code points: D83D + DE00 = 112189 → 12186 → 6.
        QTest::newRow("surrogate pair counts twice") << u"\U0001F600"_s << u"wolf"_s;
        // With ö as the single unit 246 the sum is 537, and 537 mod 12 = 9 is the heron.
        QTest::newRow("umlaut is one unit: Jörg")
            << u"Jörg"_s << avatarChoices().at((74 + 246 + 114 + 103) % 12).key;
    }

    void avatarForName()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        // The namespace is needed: inside this class the bare name means the test function.
        QCOMPARE(widgets::avatarForName(name).key, key);
        // The same name always gives the same symbol.
        QCOMPARE(widgets::avatarForName(QString(name)).key, key);
    }

    void glyphForUser_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("chosen key") << std::optional<QString>(u"eule"_s) << u"\U0001F989"_s;
        // An unknown key is treated like no key. The test uses the name Anna throughout, so both
        // rows expect the otter at index 10.
        QTest::newRow("unknown key falls back to the name")
            << std::optional<QString>(u"drache"_s) << widgets::avatarForName(u"Anna"_s).glyph;
        QTest::newRow("no key") << std::optional<QString>() << widgets::avatarForName(u"Anna"_s).glyph;
    }

    void glyphForUser()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(QString, glyph);
        QCOMPARE(avatarGlyph(key, u"Anna"_s), glyph);
        MebrixAvatar avatar(u"Anna"_s, key, 40);
        QCOMPARE(avatar.glyph(), glyph);
        QCOMPARE(avatar.size(), QSize(40, 40));
    }

    void labelsFollowLanguage()
    {
        auto& language = l10n::ActiveLanguage::instance();
        language.setSetting(AppLanguage::german);
        QCOMPARE(avatarLabel(u"baer"_s), u"Bär"_s);
        // An unknown key still gets a label, the general word for a symbol, so a screen reader has
        // something to say.
        QCOMPARE(avatarLabel(u"drache"_s), u"Sinnbild"_s);
        language.setSetting(AppLanguage::english);
        QCOMPARE(avatarLabel(u"baer"_s), u"Bear"_s);
        QCOMPARE(avatarLabel(u"reiher"_s), u"Heron"_s);
        QCOMPARE(avatarLabel(u"drache"_s), u"Symbol"_s);
    }

    void shortOwnerName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("16 characters stay") << u"Friederike Wolff"_s << u"Friederike Wolff"_s;
        // Up to 16 characters fit. A longer name keeps its first 15 and gets the ellipsis as the
        // sixteenth.
        QTest::newRow("17 become 15 and an ellipsis") << u"Friederike Wolffs"_s << u"Friederike Wolf…"_s;
        // The first 15 characters are "Hans Peter" and five blanks. The blanks go before the
        // ellipsis is added, so the result is shorter than 16.
        QTest::newRow("trailing blanks of the cut go") << u"Hans Peter     Müller"_s << u"Hans Peter…"_s;
        QTest::newRow("short") << u"Ada"_s << u"Ada"_s;
    }

    void shortOwnerName()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(widgets::shortOwnerName(name), shown);
        // The last argument turns the shortening on; the second tag, with false, shows the full
        // name whatever its length.
        MeetingOwnerTag tag(name, std::nullopt, true);
        QCOMPARE(tag.shownName(), shown);
        MeetingOwnerTag full(name, std::nullopt, false);
        QCOMPARE(full.shownName(), name);
    }

    void ownerTagTooltipFollowsLanguage()
    {
        auto& language = l10n::ActiveLanguage::instance();
        language.setSetting(AppLanguage::german);
        MeetingOwnerTag tag(u"Friederike Wolffs"_s, u"otter"_s, true);
        // The shown name is cut at 17 characters, but the tooltip keeps all of it. The same tag
        // must change its text after the switch below, without being built again.
        QCOMPARE(tag.toolTip(), u"Aufgenommen von Friederike Wolffs"_s);
        language.setSetting(AppLanguage::english);
        QCOMPARE(tag.toolTip(), u"Recorded by Friederike Wolffs"_s);
        QCOMPARE(tag.accessibleName(), tag.toolTip());
    }

    void avatarNameShowsBothLines()
    {
        MebrixAvatarName withSecond(u"Anna Berg"_s, u"eule"_s, u"aberg"_s);
        QCOMPARE(withSecond.name(), u"Anna Berg"_s);
        QCOMPARE(withSecond.secondLine(), u"aberg"_s);
        QCOMPARE(withSecond.findChild<MebrixAvatar*>()->avatarSize(), 28);
        QCOMPARE(withSecond.accessibleName(), u"Anna Berg, aberg"_s);
    }

    void pickerOffersInListOrder_data()
    {
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("shown");
        // An empty list means no restriction, not an empty picker.
        QTest::newRow("all when empty")
            << QStringList()
            << QStringList({ u"fuchs"_s, u"eule"_s, u"baer"_s, u"katze"_s, u"hase"_s, u"reh"_s, u"wolf"_s,
                   u"luchs"_s, u"rabe"_s, u"reiher"_s, u"otter"_s, u"dachs"_s });
        // What is offered only filters the full list: the unknown "drache" is dropped, and fuchs
        // comes before wolf although it was offered last.
        QTest::newRow("offered ones in the list's order")
            << QStringList({ u"wolf"_s, u"drache"_s, u"fuchs"_s }) << QStringList({ u"fuchs"_s, u"wolf"_s });
    }

    void pickerOffersInListOrder()
    {
        QFETCH(QStringList, offered);
        QFETCH(QStringList, shown);
        MebrixAvatarPicker picker(std::nullopt, offered);
        QCOMPARE(picker.keys(), shown);
        for (const QString& key : shown)
            QCOMPARE(picker.button(key)->size(), QSize(44, 44));
    }

    void pickerChoosesByMouseAndKeyboard()
    {
        l10n::ActiveLanguage::instance().setSetting(AppLanguage::english);
        MebrixAvatarPicker picker(u"eule"_s);
        picker.show();
        // The window must really be on screen before clicks and focus behave as they do for a
        // user.
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QVERIFY(picker.button(u"eule"_s)->isChecked());
        QVERIFY(!picker.button(u"fuchs"_s)->isChecked());
        QCOMPARE(picker.button(u"luchs"_s)->accessibleName(), u"Lynx"_s);
        QCOMPARE(picker.button(u"luchs"_s)->toolTip(), u"Lynx"_s);

        // Attached after the picker was built with "eule", so the count of one below comes from
        // the click alone.
        QSignalSpy chosen(&picker, &MebrixAvatarPicker::chosen);
        QTest::mouseClick(picker.button(u"hase"_s), Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.last().first().toString(), u"hase"_s);
        QCOMPARE(picker.current(), std::optional<QString>(u"hase"_s));
        QVERIFY(!picker.button(u"eule"_s)->isChecked());

        // Clicking the current one again keeps it chosen.
        QTest::mouseClick(picker.button(u"hase"_s), Qt::LeftButton);
        // A checkable button that is not part of an exclusive choice would be switched off by the
        // second click.
        QVERIFY(picker.button(u"hase"_s)->isChecked());

        AvatarChoiceButton* otter = picker.button(u"otter"_s);
        otter->setFocus();
        QTest::keyClick(otter, Qt::Key_Space);
        // From here on only the last signal is looked at, so it stays open whether the repeated
        // click on "hase" sent one.
        QCOMPARE(chosen.last().first().toString(), u"otter"_s);
        AvatarChoiceButton* dachs = picker.button(u"dachs"_s);
        // Return has to choose as well as Space. keyClick sends the key straight to the button, so
        // it needs no focus first.
        QTest::keyClick(dachs, Qt::Key_Return);
        QCOMPARE(chosen.last().first().toString(), u"dachs"_s);

        // The language switch renames every choice.
        l10n::ActiveLanguage::instance().setSetting(AppLanguage::german);
        QCOMPARE(picker.button(u"luchs"_s)->accessibleName(), u"Luchs"_s);
    }

    void disabledPickerIgnoresClicks()
    {
        MebrixAvatarPicker picker;
        // Disabling the picker must reach the buttons inside it, for the mouse as well as for the
        // keyboard.
        picker.setEnabled(false);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy chosen(&picker, &MebrixAvatarPicker::chosen);
        QTest::mouseClick(picker.button(u"wolf"_s), Qt::LeftButton);
        QTest::keyClick(picker.button(u"wolf"_s), Qt::Key_Return);
        QCOMPARE(chosen.size(), 0);
        QVERIFY(!picker.current());
    }

    void welcomeDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("use this one") << true;
        QTest::newRow("later") << false;
    }

    void welcomeDialog()
    {
        QFETCH(bool, accept);
        l10n::ActiveLanguage::instance().setSetting(AppLanguage::english);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Two levels: the outer optional tells whether the dialog has answered, the inner one
        // holds the key. "Later" sets the outer with an empty inner, which a single optional could
        // not tell from no answer yet.
        std::optional<std::optional<QString>> result;
        QCoro::connect(showAvatarWelcomeDialog(&window, { u"fuchs"_s, u"eule"_s, u"wolf"_s }, u"Anna Berg"_s),
            this, [&result](std::optional<QString> key) { result = key; });
        // The coroutine runs up to its first wait as soon as it is called, so the dialog already
        // exists here.
        auto* dialog = window.findChild<AvatarWelcomeDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->title(), u"Choose your symbol"_s);
        // A sheet inside the window on the shared buttons, not a window of its own.
        QCOMPARE(dialog->window(), &window);
        QVERIFY(!dialog->isWindow());
        QVERIFY(qobject_cast<controls::AppButton*>(dialog->acceptButton()));
        QCOMPARE(dialog->acceptButton()->text(), u"Use this one"_s);
        QCOMPARE(dialog->laterButton()->text(), u"Later"_s);
        QCOMPARE(dialog->picker()->keys(), QStringList({ u"fuchs"_s, u"eule"_s, u"wolf"_s }));
        // Nothing is chosen at first, so there is nothing to accept; the click on a symbol enables
        // the button.
        QVERIFY(!dialog->acceptButton()->isEnabled());

        QTest::mouseClick(dialog->picker()->button(u"wolf"_s), Qt::LeftButton);
        QVERIFY(dialog->acceptButton()->isEnabled());
        // Both rows have chosen the wolf by now. Leaving with "Later" must still return no key.
        QTest::mouseClick(accept ? dialog->acceptButton() : dialog->laterButton(), Qt::LeftButton);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, accept ? std::optional<QString>(u"wolf"_s) : std::nullopt);
        // The dialog may be deleted only after the answer has arrived, hence the repeated check.
        QTRY_VERIFY(!window.findChild<AvatarWelcomeDialog*>());
    }

    void welcomeDialogScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    // Pictures of the welcome dialog for people to look at (written beside the test binary).
    void welcomeDialogScreenshots()
    {
        QFETCH(bool, dark);
        widgets::applyApplicationTheme(theme::MebrixAppTheme::forBrightness(dark));
        l10n::ActiveLanguage::instance().setSetting(AppLanguage::german);
        QWidget window;
        window.resize(900, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Built directly and not through the coroutine, as no answer is needed. It goes away with
        // the window.
        auto* dialog = new AvatarWelcomeDialog(&window, {}, u"Anna Berg"_s);
        dialog->open();
        QTRY_VERIFY(dialog->isVisible());
        QTest::mouseClick(dialog->picker()->button(u"otter"_s), Qt::LeftButton);
        // Chosen and focused are put on different symbols, so that one picture shows both states.
        dialog->picker()->button(u"reh"_s)->setFocus();
        // Gives the event loop time to paint the new states before the window is grabbed.
        QTest::qWait(50);
        const QString dir = QDir(QString::fromLatin1(QT_TESTCASE_BUILDDIR)).filePath(u"screenshots"_s);
        QDir().mkpath(dir);
        // Only the saving is checked; the picture is not compared with anything. Each row has its
        // own file name, so dark and light do not overwrite each other.
        QVERIFY(window.grab().save(
            QDir(dir).filePath(u"avatar-welcome-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s))));
    }

    void welcomeDialogGoneWithItsParent()
    {
        // Held by pointer so that the window can be destroyed while the dialog is still open.
        auto window = std::make_unique<QWidget>();
        window->show();
        std::optional<std::optional<QString>> result;
        QCoro::connect(showAvatarWelcomeDialog(window.get(), {}, u"Anna"_s), this,
            [&result](std::optional<QString> key) { result = key; });
        QVERIFY(window->findChild<AvatarWelcomeDialog*>());
        // Takes the dialog with it, as a child of the window. The coroutine must still end, with
        // no key, or its caller would wait forever.
        window.reset();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, std::nullopt);
    }
};

// Widgets need a full QApplication, so the variant without a GUI would not do here.
QTEST_MAIN(TestAvatars)
#include "test_avatars.moc"
