#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <optional>

namespace mebrix::json {

// Writes one JSON object with its keys in the order they are added (QJsonObject would sort them):
// request bodies, WebSocket messages and the trust store's records. Output is compact UTF-8; in
// strings only quotes, backslashes and control characters are escaped, everything else (also
// non-ASCII and U+2028/U+2029) is written as it is. Stored records depend on these exact bytes.
//
//   OrderedJsonWriter().add(u"v", 1).add(u"identity", id).add(u"sni", std::optional<QString>()).text();
//   // {"v":1,"identity":"box","sni":null}
//   OrderedJsonWriter().add(u"username", name).add(u"password", pw).toJson();   // UTF-8 bytes
class OrderedJsonWriter {
public:
    OrderedJsonWriter& add(QStringView key, QStringView value);
    OrderedJsonWriter& add(QStringView key, const QString& value) { return add(key, QStringView(value)); }
    OrderedJsonWriter& add(QStringView key, const char16_t* value) { return add(key, QStringView(value)); }
    OrderedJsonWriter& add(QStringView key, QLatin1StringView value);
    // A plain char pointer would silently become a bool: say which encoding the text has.
    OrderedJsonWriter& add(QStringView key, const char* value) = delete;
    // None is written as null.
    OrderedJsonWriter& add(QStringView key, const std::optional<QString>& valueOrNull);
    OrderedJsonWriter& add(QStringView key, int value) { return add(key, qint64(value)); }
    OrderedJsonWriter& add(QStringView key, qint64 value);
    OrderedJsonWriter& add(QStringView key, double value) { return add(key, QJsonValue(value)); }
    OrderedJsonWriter& add(QStringView key, bool value);
    // Any JSON value; nested objects and arrays as QJsonDocument orders them (sorted keys).
    OrderedJsonWriter& add(QStringView key, const QJsonValue& value);
    OrderedJsonWriter& addNull(QStringView key);
    // A value that is already JSON text (a nested ordered object).
    OrderedJsonWriter& addRaw(QStringView key, QByteArrayView json);

    // The object as UTF-8 bytes.
    QByteArray toJson() const;
    // The object as text (what the trust store keeps).
    QString text() const { return QString::fromUtf8(toJson()); }

    // A JSON string literal with its quotes, as UTF-8.
    static QByteArray encodeString(QStringView text);
    // Compact JSON of any value.
    static QByteArray encodeValue(const QJsonValue& value);

private:
    void addKey(QStringView key);

    QByteArray m_body;
};

} // namespace mebrix::json
