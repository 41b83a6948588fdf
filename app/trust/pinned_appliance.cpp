/*
 * Stores the certificate pin of a device as JSON text and reads it back strictly. tryDecode parses
 * the text and hands it to tryFrom, which checks fingerprint, identity and time in turn and gives
 * up at the first that does not hold. The trust store's readPin turns that none into a
 * TrustStoreCorruptedException, so a damaged pin is not mistaken for a device that was never
 * pinned.
 */
#include "trust/pinned_appliance.h"

#include "trust/record_fields.h"
#include "trust/storage_keys.h"
#include "trust/timestamp.h"
#include "json/ordered_json_writer.h"

namespace mebrix::trust {

using namespace Qt::StringLiterals;

namespace {

bool isSha256Hex(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

} // namespace

QString PinnedAppliance::toJson() const
{
    return json::OrderedJsonWriter()
        .add(u"v", recordFormatVersion)
        .add(u"identity", identity)
        .add(u"fp", fingerprint)
        .add(u"name", name)
        .add(u"pinnedAt", formatTimestamp(pinnedAt))
        .add(u"sni", sni)
        .text();
}

std::optional<PinnedAppliance> PinnedAppliance::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();

    const QJsonValue fp = object.value("fp"_L1);
    if (!fp.isString())
        return std::nullopt;
    // Must be upper-cased before the check, since isSha256Hex accepts only capital A to F. The
    // single spelling also matters for operator==, which compares fingerprints as plain text.
    const QString fingerprint = fp.toString().toUpper();
    if (!isSha256Hex(fingerprint))
        return std::nullopt;

    const std::optional<QString> identity = detail::nonEmptyString(object, "identity"_L1);
    if (!identity)
        return std::nullopt;

    // Unlike the expiry of a session, an unreadable time here rejects the whole record.
    const QJsonValue pinnedAtValue = object.value("pinnedAt"_L1);
    if (!pinnedAtValue.isString())
        return std::nullopt;
    const std::optional<QDateTime> pinnedAt = parseTimestamp(pinnedAtValue.toString());
    if (!pinnedAt)
        return std::nullopt;

    return PinnedAppliance {
        .identity = *identity,
        .fingerprint = fingerprint,
        .name = detail::nonEmptyString(object, "name"_L1).value_or(*identity),
        .pinnedAt = *pinnedAt,
        .sni = detail::nonEmptyString(object, "sni"_L1),
    };
}

std::optional<PinnedAppliance> PinnedAppliance::tryDecode(const QString& text)
{
    return tryFrom(detail::parseJson(text));
}

} // namespace mebrix::trust
