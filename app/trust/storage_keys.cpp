#include "trust/storage_keys.h"

#include <QUrl>

namespace mebrix::trust {

using namespace Qt::StringLiterals;

QString encodeUriComponent(const QString& text)
{
    // QUrl keeps ALPHA, DIGIT and - . _ ~ already; the rest of the component's marks are added.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QString pinKey(const QString& identity)
{
    return u"pin.v%1.%2"_s.arg(recordFormatVersion).arg(encodeUriComponent(identity));
}

QString sessionKey(const QString& identity)
{
    return u"session.v%1.%2"_s.arg(recordFormatVersion).arg(encodeUriComponent(identity));
}

QString pinIndexKey()
{
    return u"pin.index.v1"_s;
}

QString lastEndpointKey()
{
    return u"endpoint.v1.last"_s;
}

} // namespace mebrix::trust
