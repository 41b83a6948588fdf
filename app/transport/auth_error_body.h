#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mebrix::transport {

// The appliance's error body: {"detail": "text"} or {"detail": {"code", "message", "problems"}}.
// Anything else is kept as a shortened detail. parse() never throws.
struct AuthErrorBody {
    std::optional<QString> code;
    QString detail;
    QStringList problems;

    static AuthErrorBody parse(const QString& body);
    // Up to 200 characters stay; longer text becomes its first 200 characters and "…".
    static QString shorten(const QString& body);
};

// The detail of AuthErrorBody::parse(body); used by streaming clients for their own messages.
QString authErrorDetail(const QString& body);

} // namespace mebrix::transport
