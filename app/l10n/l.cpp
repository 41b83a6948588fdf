/*
 * Implements what both languages share: picking counted forms, formatting dates and finding the
 * text source for a locale, a setting or the active language. Date patterns and plural rules come
 * from the subclass through virtual calls.
 */
#include "l10n/l.h"

#include "l10n/active_language.h"
#include "l10n/l_de.h"
#include "l10n/l_en.h"

#include <stdexcept>

namespace mebrix::l10n {

using namespace Qt::StringLiterals;

QString L::count(qint64 count, const CountedText& de, const CountedText& en) const
{
    const CountedText& forms = isGerman() ? de : en;
    const QString* form = &forms.other;
    // With an empty zero form, 0 goes on to the plural rule like any other count.
    if (count == 0 && !forms.zero.isEmpty())
        form = &forms.zero;
    else if (pluralCategory(count) == PluralCategory::one)
        form = &forms.one;
    // A form such as "1 Meeting" has no placeholder, and arg would log a warning for it.
    return form->contains(u"%1"_s) ? form->arg(count) : *form;
}

QString L::meetingCount(qint64 n) const
{
    return count(n, { u"Keine Meetings"_s, u"1 Meeting"_s, u"%1 Meetings"_s },
        { u"No meetings"_s, u"1 meeting"_s, u"%1 meetings"_s });
}

QString L::date(const QDate& date) const
{
    return locale().toString(date, mediumDatePattern());
}

QString L::dateTimeMinutes(const QDateTime& when) const
{
    return locale().toString(when.toLocalTime(), mediumDatePattern() + u' ' + timeMinutesPattern());
}

QString L::dateTimeSeconds(const QDateTime& when) const
{
    return locale().toString(when.toLocalTime(), mediumDatePattern() + u' ' + timeSecondsPattern());
}

const L& L::forLocale(const QString& localeName)
{
    // QLocale normalises the name, so "en-GB" becomes "en_GB" and then "en"; an unknown name
    // becomes "C" and throws.
    const QString language = QLocale(localeName).name().section(u'_', 0, 0);
    if (language == u"de"_s)
        return LDe::instance();
    if (language == u"en"_s)
        return LEn::instance();
    throw std::invalid_argument("unsupported locale: " + localeName.toStdString());
}

const L& L::of(settings::AppLanguage language)
{
    // Asks the operating system directly, so a locale injected through setSystemLocale has no
    // effect here.
    if (resolveLanguage(language, QLocale::system()) == settings::AppLanguage::english)
        return LEn::instance();
    return LDe::instance();
}

const L& L::active()
{
    return ActiveLanguage::instance().texts();
}

} // namespace mebrix::l10n
