#pragma once

#include <QString>
#include <optional>

namespace mebrix::trust {

// Writes one flat JSON object with its keys in the order they are added (QJsonObject would sort
// them). Output is compact, UTF-8 friendly (only quotes, backslashes and control characters are
// escaped).
//
//   OrderedJsonWriter json;
//   json.add(u"v", 1).add(u"identity", id).add(u"sni", std::optional<QString>());
//   json.text();   // {"v":1,"identity":"box","sni":null}
class OrderedJsonWriter {
public:
    OrderedJsonWriter& add(QStringView key, const QString& value);
    OrderedJsonWriter& add(QStringView key, const std::optional<QString>& valueOrNull);
    OrderedJsonWriter& add(QStringView key, qint64 value);

    QString text() const { return m_body + u'}'; }

    static QString quoted(QStringView text);

private:
    void addKey(QStringView key);

    QString m_body = QStringLiteral("{");
};

} // namespace mebrix::trust
