/*
 * Builds one comparable key per device: the attribute and the peer name pass through the same
 * normalisation in turn, and the first usable result wins.
 */
#include "trust/trust_identity.h"

namespace mebrix::trust {

std::optional<QString> normalizeIdentity(const std::optional<QString>& raw)
{
    if (!raw)
        return std::nullopt;
    QString text = raw->trimmed();
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u'.')
        --end;
    text.truncate(end);
    // A text made only of dots, such as "...", has length 0 by now.
    if (text.isEmpty())
        return std::nullopt;
    return text.toLower();
}

QString trustIdentityFrom(const std::optional<QString>& deviceAttribute, const QString& peerName)
{
    if (auto identity = normalizeIdentity(deviceAttribute))
        return *identity;
    if (auto identity = normalizeIdentity(peerName))
        return *identity;
    return peerName;
}

} // namespace mebrix::trust
