#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace mebrix::transport {

// Writes a JSON object with its keys in the order they are added (QJsonObject sorts them, but
// request bodies and stored records have a fixed order).
//   JsonObjectWriter().add("username", name).add("password", pw).add("client", "device").toJson()
class JsonObjectWriter {
public:
    JsonObjectWriter& add(QStringView key, const QJsonValue& value);
    JsonObjectWriter& add(QStringView key, const QString& value) { return add(key, QJsonValue(value)); }
    JsonObjectWriter& add(QStringView key, const char16_t* value)
    {
        return add(key, QJsonValue(QString::fromUtf16(value)));
    }
    // A value that is already JSON text (a nested ordered object).
    JsonObjectWriter& addRaw(QStringView key, const QByteArray& json);

    QByteArray toJson() const;

    // Compact JSON of any value (objects and arrays as QJsonDocument writes them).
    static QByteArray encodeValue(const QJsonValue& value);
    static QByteArray encodeString(QStringView text);

private:
    QByteArray m_body;
};

} // namespace mebrix::transport
