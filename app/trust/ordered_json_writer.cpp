/*
 * Builds the JSON text directly in one growing string that starts with the opening brace. Each add
 * appends a separator if needed, the quoted key and the value, then returns the writer for
 * chaining. The closing brace is added only to the copy that text() returns, so members can still
 * be added after it.
 */
#include "trust/ordered_json_writer.h"

namespace mebrix::trust {

using namespace Qt::StringLiterals;

QString OrderedJsonWriter::quoted(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\""_s;
            break;
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\b':
            out += u"\\b"_s;
            break;
        case u'\f':
            out += u"\\f"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        default:
            if (c.unicode() < 0x20)
                out += u"\\u%1"_s.arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

void OrderedJsonWriter::addKey(QStringView key)
{
    // A length of 1 means only the opening brace is there, so the first member gets no comma.
    if (m_body.size() > 1)
        m_body += u',';
    m_body += quoted(key);
    m_body += u':';
}

OrderedJsonWriter& OrderedJsonWriter::add(QStringView key, const QString& value)
{
    addKey(key);
    m_body += quoted(value);
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::add(QStringView key, const std::optional<QString>& valueOrNull)
{
    if (valueOrNull)
        return add(key, *valueOrNull);
    addKey(key);
    m_body += u"null"_s;
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::add(QStringView key, qint64 value)
{
    addKey(key);
    m_body += QString::number(value);
    return *this;
}

} // namespace mebrix::trust
