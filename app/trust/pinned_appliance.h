#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::trust {

// The certificate a device is pinned to: the only thing that keeps the user's password from a
// foreign device on the network.
//
// JSON: {"v":1,"identity":"box","fp":"AB12…","name":"Box","pinnedAt":"2024-05-01T10:00:00.000Z","sni":null}
struct PinnedAppliance {
    QString identity;
    // SHA-256 of the certificate, 64 upper-case hexadecimal characters.
    QString fingerprint;
    QString name;
    QDateTime pinnedAt;
    std::optional<QString> sni;

    QString toJson() const;
    // None unless: a JSON object; "fp" 64 hex digits in any case (kept upper-cased, separators are
    // not accepted); "identity" non-empty; "pinnedAt" a date-time. "name" falls back to the
    // identity, "sni" to none.
    static std::optional<PinnedAppliance> tryFrom(const QJsonValue& value);
    static std::optional<PinnedAppliance> tryDecode(const QString& text);

    bool operator==(const PinnedAppliance&) const = default;
};

} // namespace mebrix::trust
