/*
 * Reads one list answer into a page, pairing the usable meetings with a total.
 */
#include "meetings/meeting_page.h"

#include "meetings/parse_list.h"

#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace mebrix::meetings {

using namespace Qt::StringLiterals;

MeetingPage parseMeetingPage(const QJsonValue& decoded)
{
    MeetingPage page;
    page.meetings = parseList<Meeting>(decoded, u"sessions", &Meeting::tryFrom);
    // Fallback for an answer without a usable total: if one of three sessions is broken, the total
    // is 2 and truncated() is false.
    page.total = page.meetings.size();
    if (!decoded.isObject())
        return page;
    const QJsonValue total = decoded.toObject().value("total"_L1);
    if (total.isDouble() && std::isfinite(total.toDouble())) {
        // Clamped: a count beyond 2^53 is nonsense, and converting it would be undefined.
        const double whole = std::trunc(total.toDouble());
        // A fraction is cut off before the conversion, so 12.7 becomes 12.
        page.total = static_cast<qint64>(std::clamp(whole, -9.0e15, 9.0e15));
    }
    return page;
}

} // namespace mebrix::meetings
