/*
 * Percent-encodes a value byte by byte over its UTF-8 form, so a character of several bytes gives
 * several escapes.
 */
#include "transport/path_segment.h"

#include <QString>

namespace mebrix::transport {

QByteArray pathSegment(QStringView value)
{
    const QByteArray utf8 = value.toUtf8();
    // ".." becomes "%2E%2E" while "v1.2" keeps its dot.
    const bool onlyDots = !utf8.isEmpty() && utf8.count('.') == utf8.size();
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Worst case: every byte becomes three characters.
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || c == '~' || (c == '.' && !onlyDots);
        if (plain)
            out.append(ch);
        else
            out.append('%').append(hex[c >> 4]).append(hex[c & 0xf]);
    }
    return out;
}

} // namespace mebrix::transport
