/*
 * Builds a JSON object as UTF-8 text whose top-level members keep the order in which they were
 * added. The add methods write a key through addKey and then the value into m_body, which holds
 * the members without the outer braces. Nested values go through appendValue, which calls itself
 * for arrays and objects. toJson wraps a copy, so more members can be added afterwards. Keys are
 * not compared, so adding one twice writes it twice.
 */
#include "json/ordered_json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace mebrix::json {

namespace {

void appendEscaped(QString& out, QStringView text)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\b':
            out += u"\\b";
            break;
        case u'\f':
            out += u"\\f";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        default:
            if (u < 0x20) {
                out += u"\\u00";
                out += QChar(hex[u >> 4]);
                out += QChar(hex[u & 0xf]);
            } else {
                out += c;
            }
        }
    }
}

void appendValue(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        out += OrderedJsonWriter::encodeString(value.toString());
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        return;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue& item : value.toArray()) {
            if (!first)
                out += ',';
            first = false;
            appendValue(out, item);
        }
        out += ']';
        return;
    }
    case QJsonValue::Object: {
        out += '{';
        // Members of a nested object come out in QJsonObject's own sorted key order, not in the
        // order of insertion.
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it != object.begin())
                out += ',';
            out += OrderedJsonWriter::encodeString(it.key());
            out += ':';
            appendValue(out, it.value());
        }
        out += '}';
        return;
    }
    case QJsonValue::Double: {
        // Numbers exactly as QJsonDocument writes them (integers without a fraction, shortest
        // round-trip form otherwise, non-finite values as null).
        const QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
        // The number was wrapped in an array because a document needs an array or object at the
        // top; this cuts off the brackets, so [1.5] yields 1.5.
        out += QByteArrayView(array).sliced(1, array.size() - 2);
        return;
    }
    }
}

} // namespace

QByteArray OrderedJsonWriter::encodeString(QStringView text)
{
    // Escaped as UTF-16 first, then converted: a lone surrogate becomes what QString::toUtf8 makes
    // of it, as in the records stored so far.
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'"';
    appendEscaped(escaped, text);
    escaped += u'"';
    return escaped.toUtf8();
}

QByteArray OrderedJsonWriter::encodeValue(const QJsonValue& value)
{
    QByteArray out;
    appendValue(out, value);
    return out;
}

void OrderedJsonWriter::addKey(QStringView key)
{
    // An empty body is the only sign of the first member. That works because a key adds at least
    // its quotes and colon, even when its text is empty.
    if (!m_body.isEmpty())
        m_body += ',';
    m_body += encodeString(key);
    m_body += ':';
}

OrderedJsonWriter& OrderedJsonWriter::add(QStringView key, QStringView value)
{
    addKey(key);
    m_body += encodeString(value);
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::add(QStringView key, QLatin1StringView value)
{
    return add(key, QString(value));
}

OrderedJsonWriter& OrderedJsonWriter::add(QStringView key, const std::optional<QString>& valueOrNull)
{
    // The explicit view selects the string overload. Without a value the member is still written,
    // as null, whereas an empty string is written as "".
    if (valueOrNull)
        return add(key, QStringView(*valueOrNull));
    return addNull(key);
}

OrderedJsonWriter& OrderedJsonWriter::add(QStringView key, qint64 value)
{
    // The digits are written straight from the integer, without passing through a double, so
    // values beyond 2^53 stay exact.
    addKey(key);
    m_body += QByteArray::number(value);
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::add(QStringView key, bool value)
{
    addKey(key);
    m_body += value ? "true" : "false";
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::add(QStringView key, const QJsonValue& value)
{
    addKey(key);
    appendValue(m_body, value);
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::addNull(QStringView key)
{
    addKey(key);
    m_body += "null";
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::addRaw(QStringView key, QByteArrayView json)
{
    // The bytes are inserted as they are, so the caller must pass exactly one complete JSON value
    // in UTF-8 for the object to stay valid.
    addKey(key);
    m_body += json;
    return *this;
}

QByteArray OrderedJsonWriter::toJson() const
{
    QByteArray out;
    // Two extra bytes for the braces; with no members the result is {}.
    out.reserve(m_body.size() + 2);
    out += '{';
    out += m_body;
    out += '}';
    return out;
}

} // namespace mebrix::json
