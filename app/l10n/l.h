#pragma once

#include "settings/setting_enums.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// The app's texts in German and English.
//
// Every screen keeps its texts as pairs, German first, and picks one by the active language:
//
//   using mebrix::l10n::L;
//   title->setText(L::pick(u"Gerät wird gesucht"_s, u"Looking for your device"_s));
//   count->setText(L::active().count(n, { u"Keine Meetings"_s, u"1 Meeting"_s, u"%1 Meetings"_s },
//                                      { u"No meetings"_s, u"1 meeting"_s, u"%1 meetings"_s }));
//   when->setText(L::active().dateTimeMinutes(meeting.createdAt));
//
// The active language follows the app-language setting (ActiveLanguage); screens rebuild their
// texts on ActiveLanguage::changed.
namespace mebrix::l10n {

// The forms of a counted text. "%1" stands for the count. `zero` is optional: without it a
// count of 0 takes `other`.
struct CountedText {
    QString zero;
    QString one;
    QString other;
};

enum class PluralCategory { one, other };

// The text source of one language: LDe or LEn.
class L {
public:
    virtual ~L() = default;

    // The canonical locale name: "de" or "en".
    virtual QString localeName() const = 0;
    // german or english.
    virtual settings::AppLanguage language() const = 0;
    // The locale used for dates and numbers.
    virtual QLocale locale() const = 0;
    // The plural category of a count under this language's rules.
    virtual PluralCategory pluralCategory(qint64 count) const = 0;

    bool isGerman() const { return language() == settings::AppLanguage::german; }

    // The German or the English text of a pair.
    QString text(const QString& de, const QString& en) const { return isGerman() ? de : en; }
    // A counted text: zero (when given), one or other by this language's plural rules.
    QString count(qint64 count, const CountedText& de, const CountedText& en) const;
    // "Keine Meetings" / "No meetings", "1 Meeting" / "1 meeting", "5 Meetings" / "5 meetings".
    QString meetingCount(qint64 count) const;

    // Medium date (year, abbreviated month, day) in local time, e.g. "5. März 2026" / "Mar 5, 2026".
    QString date(const QDate& date) const;
    // Medium date with hours and minutes (meeting lists).
    QString dateTimeMinutes(const QDateTime& when) const;
    // Medium date with hours, minutes and seconds (audit log, jobs).
    QString dateTimeSeconds(const QDateTime& when) const;

    // The text source of a supported locale ("de", "en", also "de_AT", "en-GB"). Any other
    // language is a programming error: throws std::invalid_argument.
    static const L& forLocale(const QString& localeName);
    // The text source of a language setting; `system` follows the operating system.
    static const L& of(settings::AppLanguage language);
    // The text source of the active language.
    static const L& active();
    // The German or the English text, by the active language.
    static QString pick(const QString& de, const QString& en) { return active().text(de, en); }

protected:
    virtual QString mediumDatePattern() const = 0;
    virtual QString timeMinutesPattern() const = 0;
    virtual QString timeSecondsPattern() const = 0;
};

} // namespace mebrix::l10n
