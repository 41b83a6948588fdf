#pragma once

#include <QDebug>
#include <QString>
#include <QVariant>

namespace mebrix::embedding {

// The reply to a method call: success (with an optional value), error, or not implemented.
// Values are QVariants of the channel types (see channel_codec.h): bool, int (int32), qint64,
// double, QString, QByteArray, QList<qint64>, QVariantList, QVariantMap, or null.
struct MethodResult {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    QVariant value; // success
    QString errorCode; // error
    QString errorMessage; // error
    QVariant errorDetails; // error

    static MethodResult success(QVariant value = {})
    {
        return { Kind::Success, std::move(value), {}, {}, {} };
    }
    static MethodResult error(QString code, QString message = {}, QVariant details = {})
    {
        return { Kind::Error, {}, std::move(code), std::move(message), std::move(details) };
    }
    static MethodResult notImplemented() { return {}; }

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }

    // True only for a success whose value is the bool true (the "yes" of a question).
    bool isTrue() const { return isSuccess() && value.typeId() == QMetaType::Bool && value.toBool(); }

    friend bool operator==(const MethodResult&, const MethodResult&) = default;
};

inline QDebug operator<<(QDebug debug, const MethodResult& result)
{
    const QDebugStateSaver saver(debug);
    debug.nospace();
    switch (result.kind) {
    case MethodResult::Kind::Success:
        return debug << "success(" << result.value << ')';
    case MethodResult::Kind::Error:
        return debug << "error(" << result.errorCode << ", " << result.errorMessage << ", "
                     << result.errorDetails << ')';
    case MethodResult::Kind::NotImplemented:
        break;
    }
    return debug << "notImplemented";
}

} // namespace mebrix::embedding
