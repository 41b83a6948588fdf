/*
 * Gives the English counterparts in United States style through one shared object, built on first
 * use; the AP marker makes h count from 1 to 12, so 14:05 comes out as 2:05 PM.
 */
#include "l10n/l_en.h"

namespace mebrix::l10n {

using namespace Qt::StringLiterals;

const LEn& LEn::instance()
{
    static const LEn texts;
    return texts;
}

QString LEn::localeName() const
{
    return u"en"_s;
}

QLocale LEn::locale() const
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

PluralCategory LEn::pluralCategory(qint64 count) const
{
    // Whole numbers: "one" is exactly 1.
    return count == 1 ? PluralCategory::one : PluralCategory::other;
}

QString LEn::mediumDatePattern() const
{
    return u"MMM d, yyyy"_s;
}

QString LEn::timeMinutesPattern() const
{
    return u"h:mm AP"_s;
}

QString LEn::timeSecondsPattern() const
{
    return u"h:mm:ss AP"_s;
}

} // namespace mebrix::l10n
