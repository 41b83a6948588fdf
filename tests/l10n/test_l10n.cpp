/*
 * Checks how a language setting and a system locale lead to a text source, and that this source
 * gives the right plurals, dates and built-in control texts in German and English. The table tests
 * work on values passed in, through resolveLanguage and L::forLocale. The last two tests drive the
 * shared ActiveLanguage instance instead, whose language also decides what L::active and L::pick
 * return. Its state outlives a test, so both set the system locale, and the setting or the
 * settings service, before they compare.
 */
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "l10n/l_de.h"
#include "l10n/l_en.h"
#include "settings/settings_service.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace mebrix;
using namespace mebrix::l10n;
using namespace Qt::StringLiterals;
using settings::AppLanguage;

// Qt Test runs the slots in the order declared here. The two that change the shared language come
// last, so the table tests run before the application's default locale is switched.
class TestL10n : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resolvesLanguage_data();
    void resolvesLanguage();
    void textSourceForLocale_data();
    void textSourceForLocale();
    void unsupportedLocaleIsRejected();
    void countedTexts_data();
    void countedTexts();
    void dates_data();
    void dates();
    void activeLanguageFollowsSettings();
    void systemSettingFollowsInjectedLocale();
};

// A fixed setting wins over the system locale. With the system setting, the English locales give
// English, and the others in the table, French included, fall back to German.
void TestL10n::resolvesLanguage_data()
{
    QTest::addColumn<AppLanguage>("setting");
    QTest::addColumn<QString>("system");
    QTest::addColumn<AppLanguage>("expected");

    QTest::newRow("system on French") << AppLanguage::system << u"fr_FR"_s << AppLanguage::german;
    QTest::newRow("system on English (US)") << AppLanguage::system << u"en_US"_s << AppLanguage::english;
    QTest::newRow("system on English (UK)") << AppLanguage::system << u"en_GB"_s << AppLanguage::english;
    QTest::newRow("system on German (AT)") << AppLanguage::system << u"de_AT"_s << AppLanguage::german;
    // Qt reports the C locale as a language of its own, not as English, so it takes the German
    // fallback.
    QTest::newRow("system on C locale") << AppLanguage::system << u"C"_s << AppLanguage::german;
    QTest::newRow("german on English") << AppLanguage::german << u"en_US"_s << AppLanguage::german;
    QTest::newRow("english on French") << AppLanguage::english << u"fr_FR"_s << AppLanguage::english;
}

void TestL10n::resolvesLanguage()
{
    QFETCH(AppLanguage, setting);
    QFETCH(QString, system);
    QFETCH(AppLanguage, expected);
    QCOMPARE(resolveLanguage(setting, QLocale(system)), expected);
}

void TestL10n::textSourceForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("canonical");

    QTest::newRow("de") << u"de"_s << u"de"_s;
    QTest::newRow("de_CH") << u"de_CH"_s << u"de"_s;
    QTest::newRow("en") << u"en"_s << u"en"_s;
    // The hyphenated form of a locale name must be understood as well as the one with an
    // underscore.
    QTest::newRow("en-GB") << u"en-GB"_s << u"en"_s;
}

void TestL10n::textSourceForLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, canonical);
    const L& texts = L::forLocale(locale);
    QCOMPARE(texts.localeName(), canonical);
    // The name alone could be right while the wrong text is picked, so the choice between the two
    // languages is checked on a pair of words.
    QCOMPARE(texts.text(u"Ja"_s, u"Yes"_s), canonical == u"de"_s ? u"Ja"_s : u"Yes"_s);
}

// There is no fallback at this level: resolveLanguage turns fr and C into German, but asking for
// their texts directly throws.
void TestL10n::unsupportedLocaleIsRejected()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, L::forLocale(u"fr"_s));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, L::forLocale(u"C"_s));
}

// The two text columns differ at zero. Meetings have a wording of their own for it, while the file
// texts leave that form empty and get the plural, as in "0 Dateien".
void TestL10n::countedTexts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("meetings");
    QTest::addColumn<QString>("withoutZeroForm");

    QTest::newRow("de 0") << u"de"_s << qint64(0) << u"Keine Meetings"_s << u"0 Dateien"_s;
    QTest::newRow("de 1") << u"de"_s << qint64(1) << u"1 Meeting"_s << u"1 Datei"_s;
    QTest::newRow("de 2") << u"de"_s << qint64(2) << u"2 Meetings"_s << u"2 Dateien"_s;
    QTest::newRow("de 21") << u"de"_s << qint64(21) << u"21 Meetings"_s << u"21 Dateien"_s;
    // The number is put in without a grouping separator: 1234, not 1.234.
    QTest::newRow("de 1234") << u"de"_s << qint64(1234) << u"1234 Meetings"_s << u"1234 Dateien"_s;
    QTest::newRow("en 0") << u"en"_s << qint64(0) << u"No meetings"_s << u"0 files"_s;
    QTest::newRow("en 1") << u"en"_s << qint64(1) << u"1 meeting"_s << u"1 file"_s;
    QTest::newRow("en 11") << u"en"_s << qint64(11) << u"11 meetings"_s << u"11 files"_s;
    // The singular belongs to exactly 1. Neither 11 and 21, which end in 1, nor -1 may take it.
    QTest::newRow("en -1") << u"en"_s << qint64(-1) << u"-1 meetings"_s << u"-1 files"_s;
}

void TestL10n::countedTexts()
{
    QFETCH(QString, locale);
    QFETCH(qint64, count);
    QFETCH(QString, meetings);
    QFETCH(QString, withoutZeroForm);

    const L& texts = L::forLocale(locale);
    QCOMPARE(texts.meetingCount(count), meetings);
    QCOMPARE(texts.count(count, { {}, u"%1 Datei"_s, u"%1 Dateien"_s }, { {}, u"%1 file"_s, u"%1 files"_s }),
        withoutZeroForm);
}

void TestL10n::dates_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("seconds");

    // The single-digit parts show what is padded: minute 7 and second 9 become 07 and 09 in both
    // languages, the day stays 5, and 14 o'clock turns into 2 PM in English.
    const QDateTime march(QDate(2026, 3, 5), QTime(14, 7, 9));
    // At half past nine German pads the hour to 09:30 and English writes 9:30 AM. The zero seconds
    // must still appear in the longer form.
    const QDateTime december(QDate(2025, 12, 24), QTime(9, 30, 0));
    QTest::newRow("de March") << u"de"_s << march << u"5. März 2026 14:07"_s << u"5. März 2026 14:07:09"_s;
    QTest::newRow("de December") << u"de"_s << december << u"24. Dez. 2025 09:30"_s
                                 << u"24. Dez. 2025 09:30:00"_s;
    QTest::newRow("en March") << u"en"_s << march << u"Mar 5, 2026 2:07 PM"_s << u"Mar 5, 2026 2:07:09 PM"_s;
    QTest::newRow("en December") << u"en"_s << december << u"Dec 24, 2025 9:30 AM"_s
                                 << u"Dec 24, 2025 9:30:00 AM"_s;
}

void TestL10n::dates()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, when);
    QFETCH(QString, minutes);
    QFETCH(QString, seconds);

    const L& texts = L::forLocale(locale);
    QCOMPARE(texts.dateTimeMinutes(when), minutes);
    QCOMPARE(texts.dateTimeSeconds(when), seconds);
    // Times from the device come in UTC and are shown in local time.
    QCOMPARE(texts.dateTimeSeconds(when.toUTC()), seconds);
}

void TestL10n::activeLanguageFollowsSettings()
{
    auto& active = ActiveLanguage::instance();
    // The injected locale takes the place of the machine's own, so the result does not depend on
    // where the test runs.
    active.setSystemLocale(QLocale(u"fr_FR"_s));
    const auto service = QCoro::waitFor(
        settings::SettingsService::load(std::make_shared<settings::InMemoryKeyValueStore>()));
    QSignalSpy changed(&active, &ActiveLanguage::changed);
    active.follow(service.get());
    QCOMPARE(active.language(), AppLanguage::german);
    QCOMPARE(L::pick(u"Gerät wird gesucht"_s, u"Looking for your device"_s), u"Gerät wird gesucht"_s);
    // Qt's own texts of built-in controls follow too.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Abbrechen"_s);
    // The application's default locale switches along with the texts, so a plain QLocale() formats
    // in the same language.
    QCOMPARE(QLocale().language(), QLocale::German);

    // Attaching the service may already have sent a signal, so the count starts afresh before the
    // switch.
    changed.clear();
    service->setAppLanguage(AppLanguage::english);
    // No event loop runs between the setter and this check, so the change must have gone through
    // by the time the setter returns.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(active.language(), AppLanguage::english);
    QCOMPARE(L::active().localeName(), u"en"_s);
    QCOMPARE(L::pick(u"Gerät wird gesucht"_s, u"Looking for your device"_s), u"Looking for your device"_s);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
    QCOMPARE(QLocale().language(), QLocale::English);

    service->setAppLanguage(AppLanguage::english); // no change, no news
    QCOMPARE(changed.count(), 1);
    // After detaching, the service's switch to German must have no effect, so English stays. It
    // also ends the link before the service is destroyed at the end of the test.
    active.follow(nullptr);
    service->setAppLanguage(AppLanguage::german);
    QCOMPARE(active.language(), AppLanguage::english);
}

void TestL10n::systemSettingFollowsInjectedLocale()
{
    auto& active = ActiveLanguage::instance();
    // The test before leaves English in place, so the setting is put back to system before the
    // locale can decide.
    active.setSetting(AppLanguage::system);
    active.setSystemLocale(QLocale(u"en_GB"_s));
    QCOMPARE(active.language(), AppLanguage::english);
    active.setSystemLocale(QLocale(u"fr_FR"_s));
    QCOMPARE(active.language(), AppLanguage::german);
    // Addresses are compared here: the active source must be the shared German instance itself,
    // not an equal object.
    QCOMPARE(&L::active(), &LDe::instance());
    // The system locale is still French, which would give German, so the fixed setting must win.
    active.setSetting(AppLanguage::english);
    QCOMPARE(&L::active(), &LEn::instance());
}

QTEST_GUILESS_MAIN(TestL10n)
#include "test_l10n.moc"
