/*
 * Builds a JSON object as text, member by member, so keys keep the order of the add calls; a key
 * added twice appears twice.
 */
#include "transport/ordered_json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace mebrix::transport {

JsonObjectWriter& JsonObjectWriter::add(QStringView key, const QJsonValue& value)
{
    return addRaw(key, encodeValue(value));
}

// json goes in unchecked, so the caller must pass one complete JSON value.
JsonObjectWriter& JsonObjectWriter::addRaw(QStringView key, const QByteArray& json)
{
    if (!m_body.isEmpty())
        m_body.append(',');
    m_body.append(encodeString(key)).append(':').append(json);
    return *this;
}

QByteArray JsonObjectWriter::toJson() const
{
    return '{' + m_body + '}';
}

QByteArray JsonObjectWriter::encodeValue(const QJsonValue& value)
{
    QJsonArray wrapper { value };
    const QByteArray array = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    // true was written as "[true]", 6 bytes; mid(1, 4) takes the brackets off.
    return array.mid(1, array.size() - 2);
}

QByteArray JsonObjectWriter::encodeString(QStringView text)
{
    return encodeValue(QJsonValue(text.toString()));
}

} // namespace mebrix::transport
