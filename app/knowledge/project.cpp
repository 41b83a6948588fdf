/*
 * Reads projects and project lists from JSON and turns colour text into ARGB values.
 * ProjectPage::parse hands Project::tryFrom to parseList, so single and listed projects follow the
 * same rules. A project keeps its colour as text and projectColorOrNull parses it on demand, so a
 * malformed colour does not cost the whole project.
 */
#include "knowledge/project.h"

#include "meetings/parse_list.h"
#include "meetings/server_time.h"
#include "rights/json_fields.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace mebrix::knowledge {

namespace json = rights::json;

std::optional<Project> Project::tryFrom(const QJsonValue& value)
{
    // toObject gives an empty object for any other JSON type, so such input fails the id check
    // below.
    const QJsonObject object = value.toObject();
    std::optional<QString> id = json::nonEmptyString(object.value(u"id"_s));
    if (!id || !meetings::parseServerTime(object.value(u"created_at"_s)))
        return std::nullopt;
    Project project;
    project.id = *id;
    project.name = json::trimmedText(object.value(u"name"_s)).value_or(*id);
    project.description = object.value(u"description"_s).toString().trimmed();
    project.color = json::trimmedText(object.value(u"color"_s)).value_or(kDefaultColor.toString());
    project.sessionCount = json::truncatedInt(object.value(u"session_count"_s));
    return project;
}

ProjectPage ProjectPage::parse(const QJsonValue& value)
{
    return { meetings::parseList<Project>(value, u"projects", &Project::tryFrom) };
}

std::optional<QRgb> parseHexColor(QStringView text)
{
    QStringView digits = text.trimmed();
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    QRgb value = 0;
    for (QChar c : digits) {
        // isDigit also accepts non-ASCII digits; the range check keeps the result within 0 to 9.
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
            : c >= u'a' && c <= u'f'                       ? c.unicode() - 'a' + 10
            : c >= u'A' && c <= u'F'                       ? c.unicode() - 'A' + 10
                                                           : -1;
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | QRgb(digit);
    }
    // Six digits carry no alpha: "#7877C6" gives 0x7877C6 and then 0xFF7877C6.
    return digits.size() == 6 ? value | 0xFF000000u : value;
}

std::optional<QRgb> projectColorOrNull(const Project& project)
{
    return parseHexColor(project.color);
}

} // namespace mebrix::knowledge
