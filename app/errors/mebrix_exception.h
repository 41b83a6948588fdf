#pragma once

#include <QString>
#include <exception>

namespace mebrix::errors {

// Base of every exception family in the app (AuthException, MeetingException, …). Messages and
// hints are German developer texts for diagnostics; users see a FriendlyError instead, chosen by
// the dynamic type. QCoro carries these across co_await.
class MebrixException : public std::exception {
public:
    explicit MebrixException(QString message, QString hint = {})
        : m_message(std::move(message))
        , m_hint(std::move(hint))
        , m_what(m_message.toUtf8())
    {
    }

    const QString& message() const { return m_message; }
    const QString& hint() const { return m_hint; }
    // The type's name as shown in logs, e.g. "AuthUnauthorizedException".
    virtual QString typeName() const = 0;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QString m_hint;
    QByteArray m_what;
};

} // namespace mebrix::errors
