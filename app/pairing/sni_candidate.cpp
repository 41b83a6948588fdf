/*
 * Checks whether a text has the form of a DNS host name and returns it cleaned up, or nothing. The
 * whole name is checked first, then each label.
 */
#include "pairing/sni_candidate.h"

#include <QList>
#include <QStringView>
#include <algorithm>

namespace mebrix::pairing {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
        return false;
    for (QChar c : label) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'-')
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> sniCandidate(const QString& text)
{
    QString name = text.trimmed();
    qsizetype end = name.size();
    // A text made only of dots shrinks to nothing and is refused below.
    while (end > 0 && name.at(end - 1) == u'.')
        --end;
    name.truncate(end);
    if (name.isEmpty() || name.size() > 253)
        return std::nullopt;
    if (std::none_of(name.cbegin(), name.cend(), isAsciiLetter))
        return std::nullopt;
    // split keeps empty parts, so "a..b" yields an empty label and is refused.
    for (QStringView label : QStringView(name).split(u'.')) {
        if (!isLabel(label))
            return std::nullopt;
    }
    return name;
}

std::optional<QString> sniCandidate(const std::optional<QString>& text)
{
    return text ? sniCandidate(*text) : std::nullopt;
}

} // namespace mebrix::pairing
