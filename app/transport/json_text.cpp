/*
 * Converts received text: JSON of any top-level kind through QJsonDocument, bytes to text with
 * strict UTF-8, and a repair pass that makes bare NaN and Infinity words valid JSON. The repair
 * only rewrites text, so its result still has to go through decodeJsonText.
 */
#include "transport/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace mebrix::transport {

std::optional<QJsonValue> decodeJsonText(const QByteArray& utf8)
{
    // QJsonDocument only takes objects and arrays at the top: wrap the text in an array and
    // accept exactly one element.
    QByteArray wrapped;
    wrapped.reserve(utf8.size() + 2);
    wrapped.append('[').append(utf8).append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    // Blank text becomes "[]" with no element and "1,2" gives two; both are refused.
    if (array.size() != 1)
        return std::nullopt;
    return array.first();
}

std::optional<QJsonValue> decodeJsonText(const QString& text)
{
    return decodeJsonText(text.toUtf8());
}

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString does the decoding; with auto it would be deferred and hasError
    // asked too early.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString repairBareNonNumbers(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool inString = false;
    bool escaped = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (inString) {
            out.append(c);
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"') {
            inString = true;
            out.append(c);
            continue;
        }
        const QStringView rest = QStringView(text).mid(i);
        // The loop's own step covers the last character: "-Infinity" has 9, so i grows by 8.
        // Without this case the minus would stay and give "-null".
        if (rest.startsWith(u"-Infinity")) {
            out.append(u"null"_s);
            i += 8;
        } else if (rest.startsWith(u"Infinity")) {
            out.append(u"null"_s);
            i += 7;
        } else if (rest.startsWith(u"NaN")) {
            out.append(u"null"_s);
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace mebrix::transport
