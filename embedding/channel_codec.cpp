/*
 * Walks a QVariant depth first and returns a German message for the first part a channel cannot
 * carry, or an empty string when all of it passes. channelValueError() starts check() at the root
 * with an empty path and depth 0. check() calls itself for list items and map values, extending
 * the path, and hands the first error back up unchanged.
 */
#include "embedding/channel_codec.h"

#include <QList>

namespace mebrix::embedding {
namespace {

QString where(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("Wurzel") : path;
}

QString check(const QVariant& value, const QString& path, int depth)
{
    // Tested before the type, so even a null is refused at depth 65 while depth 64 still passes;
    // this also bounds the recursion.
    if (depth > kMaxChannelValueDepth)
        return QStringLiteral("Verschachtelung tiefer als %1 bei %2")
            .arg(kMaxChannelValueDepth)
            .arg(where(path));
    if (!value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QByteArray:
        return {};
    case QMetaType::QString:
        // A lone surrogate has no UTF-8 form; a real codec would silently replace it.
        if (!value.toString().isValidUtf16())
            return QStringLiteral("Zeichenkette ohne gueltige UTF-8-Form bei %1").arg(where(path));
        return {};
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString error = check(list.at(i), path + QStringLiteral("[%1]").arg(i), depth + 1);
            if (!error.isEmpty())
                return error;
        }
        return {};
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!it.key().isValidUtf16())
                return QStringLiteral("Schluessel ohne gueltige UTF-8-Form bei %1").arg(where(path));
            // A root key gets no leading dot: files reads as files at the root, but as [2].files
            // inside list item 2.
            const QString error
                = check(it.value(), path.isEmpty() ? it.key() : path + u'.' + it.key(), depth + 1);
            if (!error.isEmpty())
                return error;
        }
        return {};
    }
    default:
        // A list of qint64 has no fixed type id to use as a case label, so its metatype is
        // compared here.
        if (value.metaType() == QMetaType::fromType<QList<qint64>>())
            return {};
        return QStringLiteral("Typ %1 bei %2").arg(QString::fromLatin1(value.metaType().name()), where(path));
    }
}

} // namespace

QString channelValueError(const QVariant& value)
{
    return check(value, {}, 0);
}

} // namespace mebrix::embedding
