#pragma once

#include <QJsonValue>
#include <QList>
#include <QRgb>
#include <QString>
#include <optional>

namespace mebrix::knowledge {

// A project: a named group of meetings with its own members.
struct Project {
    static constexpr QStringView kDefaultColor = u"#7877C6";

    QString id;
    QString name; // the trimmed name, or the id when there is none
    QString description; // trimmed, may be empty
    QString color; // as the device wrote it (trimmed), or kDefaultColor
    std::optional<int> sessionCount;

    // None unless "id" is a non-empty string and "created_at" a server time (not kept).
    static std::optional<Project> tryFrom(const QJsonValue& value);

    friend bool operator==(const Project&, const Project&) = default;
};

// The projects of one list call; "total" is not kept.
struct ProjectPage {
    QList<Project> projects;

    static ProjectPage parse(const QJsonValue& value);
};

// "#RRGGBB" (opaque) or "#AARRGGBB" as an ARGB value; the "#" is optional, blanks around it are
// ignored; anything else gives none.
std::optional<QRgb> parseHexColor(QStringView text);
std::optional<QRgb> projectColorOrNull(const Project& project);

} // namespace mebrix::knowledge
