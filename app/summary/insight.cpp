/*
 * Reads insights from loosely typed JSON, keeping what is usable. The list parser hands each
 * element to tryFrom(), which rejects it without a string id and a text. Flaws in the other fields
 * do not reject it.
 */
#include "summary/insight.h"

#include "meetings/json_numbers.h"
#include "summary/json_text.h"

#include <QJsonArray>
#include <QJsonObject>

namespace mebrix::summary {

using namespace Qt::StringLiterals;

std::optional<Insight> Insight::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // An empty id passes, but a numeric one rejects the element.
    if (!object.value("id"_L1).isString())
        return std::nullopt;
    auto text = json::text(object.value("text"_L1));
    if (!text)
        return std::nullopt;
    Insight insight;
    insight.text = std::move(*text);
    const QJsonValue citations = object.value("citations"_L1);
    if (citations.isArray()) {
        for (const QJsonValue& element : citations.toArray()) {
            // An unusable citation is skipped alone, so later ones move up and positions can
            // differ from the JSON array.
            if (auto index = meetings::truncatedInt(element))
                insight.citations.append(*index);
        }
    }
    insight.assignee = json::trimmedOrEmpty(object.value("assignee"_L1));
    insight.due = json::trimmedOrEmpty(object.value("due"_L1));
    return insight;
}

QList<Insight> Insight::parseList(const QJsonValue& value)
{
    QList<Insight> out;
    if (!value.isArray())
        return out;
    const QJsonArray array = value.toArray();
    // The array size is an upper bound, since rejected elements add nothing.
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (auto insight = tryFrom(element))
            out.append(std::move(*insight));
    }
    return out;
}

} // namespace mebrix::summary
