/*
 * Gives the German locale name, plural choice and date and time patterns through one shared
 * object, built on first use; the patterns put the day before the month and count 24 hours, so
 * 14:05 stays 14:05.
 */
#include "l10n/l_de.h"

namespace mebrix::l10n {

using namespace Qt::StringLiterals;

const LDe& LDe::instance()
{
    static const LDe texts;
    return texts;
}

QString LDe::localeName() const
{
    return u"de"_s;
}

QLocale LDe::locale() const
{
    return QLocale(QLocale::German, QLocale::Germany);
}

PluralCategory LDe::pluralCategory(qint64 count) const
{
    // Whole numbers: "one" is exactly 1.
    return count == 1 ? PluralCategory::one : PluralCategory::other;
}

QString LDe::mediumDatePattern() const
{
    return u"d. MMM yyyy"_s;
}

QString LDe::timeMinutesPattern() const
{
    return u"HH:mm"_s;
}

QString LDe::timeSecondsPattern() const
{
    return u"HH:mm:ss"_s;
}

} // namespace mebrix::l10n
