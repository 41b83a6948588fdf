/*
 * Supplies the German and English wording for an unreachable device. The language is picked on
 * each call, so text already shown must be fetched again after a language change.
 */
#include "screens/shell/reachability_texts.h"

#include "l10n/l.h"

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

QString unreachableBannerText()
{
    return L::pick(u"Das Gerät ist gerade nicht erreichbar, es wird automatisch erneut versucht."_s,
        u"The device is currently unreachable, it will be retried automatically."_s);
}

QString needsDeviceTooltip()
{
    return L::pick(
        u"Dafür wird das Gerät gebraucht. Sobald es wieder antwortet, geht es von selbst weiter."_s,
        u"This needs the device. As soon as it answers again, it continues on its own."_s);
}

} // namespace mebrix::screens
