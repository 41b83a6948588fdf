/*
 * Keeps an endpoint as JSON text and derives a peer's attributes from it. Reading goes from the
 * text through detail::parseJson to tryFrom, where one unusable mandatory field discards the whole
 * record; readLastEndpoint in the trust store then reports no endpoint instead of an error.
 */
#include "trust/known_endpoint.h"

#include "trust/record_fields.h"
#include "trust/storage_keys.h"
#include "json/ordered_json_writer.h"

#include <cmath>

namespace mebrix::trust {

using namespace Qt::StringLiterals;

QMap<QString, QString> KnownEndpoint::peerAttributes() const
{
    QMap<QString, QString> attributes { { u"name"_s, name }, { u"device"_s, identity } };
    if (sni)
        attributes.insert(u"pin-sni"_s, *sni);
    return attributes;
}

QString KnownEndpoint::toJson() const
{
    return json::OrderedJsonWriter()
        .add(u"v", recordFormatVersion)
        .add(u"identity", identity)
        .add(u"name", name)
        .add(u"host", host)
        .add(u"port", port)
        .add(u"sni", sni)
        .text();
}

std::optional<KnownEndpoint> KnownEndpoint::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();

    const std::optional<QString> identity = detail::nonEmptyString(object, "identity"_L1);
    const std::optional<QString> host = detail::nonEmptyString(object, "host"_L1);
    if (!identity || !host)
        return std::nullopt;

    // isDouble holds for JSON numbers only, so a port stored as the string "8443" is refused.
    const QJsonValue portValue = object.value("port"_L1);
    if (!portValue.isDouble())
        return std::nullopt;
    const double port = portValue.toDouble();
    // The floor test rejects fractions such as 8443.5. The range test must come before the int
    // conversion below, which is undefined for a double that int cannot hold; 1 and 65535 pass, 0
    // and 65536 do not.
    if (std::floor(port) != port || port <= 0 || port >= 65536)
        return std::nullopt;

    return KnownEndpoint {
        .identity = *identity,
        .name = detail::nonEmptyString(object, "name"_L1).value_or(*identity),
        .host = *host,
        .port = int(port),
        .sni = detail::nonEmptyString(object, "sni"_L1),
    };
}

std::optional<KnownEndpoint> KnownEndpoint::tryDecode(const QString& text)
{
    return tryFrom(detail::parseJson(text));
}

} // namespace mebrix::trust
