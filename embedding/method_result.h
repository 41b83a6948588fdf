#pragma once

#include <QString>
#include <QVariant>

namespace mebrix::embedding {

// The reply to a method call: success (with an optional value), error, or not implemented.
// Values are QVariants of the channel types: bool, int (int32), qint64, double, QString,
// QByteArray, QList<qint64>, QVariantList, QVariantMap.
struct MethodResult {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    QVariant value;         // success
    QString errorCode;      // error
    QString errorMessage;   // error
    QVariant errorDetails;  // error

    static MethodResult success(QVariant value = {}) { return {Kind::Success, std::move(value), {}, {}, {}}; }
    static MethodResult error(QString code, QString message = {}, QVariant details = {})
    {
        return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodResult notImplemented() { return {}; }

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }
};

} // namespace mebrix::embedding
