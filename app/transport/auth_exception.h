/*
 * Gives the ways a device call can fail their own types, so a caller can catch one case or the
 * whole family through AuthException. The request layer turns transport errors into the network,
 * pin and wrong-service types, while the other types describe what the appliance answered or what
 * is missing locally. Types that carry data set it once in the constructor and expose it
 * read-only. The concrete types are final and report their own name through typeName.
 */
#pragma once

#include "errors/mebrix_exception.h"

#include <QStringList>

namespace mebrix::transport {

// The device-API exception family: raised by the pinned request layer for every client of the
// appliance's API, and by sign-in, password change and the pairing service.
class AuthException : public errors::MebrixException {
public:
    using MebrixException::MebrixException;
};

// Stringizes its argument, so it must be given the name of the class it stands in; the compiler
// does not notice a wrong one. It is undefined again at the end of the header to keep it out of
// including files.
#define MEBRIX_AUTH_TYPE_NAME(Name)                                                                          \
    QString typeName() const override                                                                        \
    {                                                                                                        \
        return QStringLiteral(#Name);                                                                        \
    }

// Thrown by pinnedRequest for a time-out and for a broken socket, after the failure was reported
// to Reachability.
class AuthNetworkException final : public AuthException {
public:
    // reason: "Verbindung abgerissen", "Zeitueberschreitung nach 10s", …
    explicit AuthNetworkException(const QString& reason);
    // Refers into the exception object, so copy the string if it has to outlive the catch block.
    const QString& reason() const { return m_reason; }
    MEBRIX_AUTH_TYPE_NAME(AuthNetworkException)
private:
    QString m_reason;
};

// Covers a rejected pin as well as handshake and other TLS errors; technicalDetail tells them
// apart.
class AuthPinMismatchException final : public AuthException {
public:
    explicit AuthPinMismatchException(QString technicalDetail);
    const QString& technicalDetail() const { return m_detail; }
    MEBRIX_AUTH_TYPE_NAME(AuthPinMismatchException)
private:
    QString m_detail;
};

// Something answered, but with broken HTTP or a body that is not valid UTF-8.
class AuthNotMebrixException final : public AuthException {
public:
    explicit AuthNotMebrixException(int statusCode);
    // 0 means the answer failed before a status was known.
    int statusCode() const { return m_status; }
    MEBRIX_AUTH_TYPE_NAME(AuthNotMebrixException)
private:
    int m_status;
};

// Carries status, detail and problems separately, so callers need not take the message apart.
class AuthServerException final : public AuthException {
public:
    AuthServerException(int statusCode, QString detail, QStringList problems = {});
    int statusCode() const { return m_status; }
    const QString& detail() const { return m_detail; }
    const QStringList& problems() const { return m_problems; }
    MEBRIX_AUTH_TYPE_NAME(AuthServerException)
private:
    int m_status;
    QString m_detail;
    QStringList m_problems;
};

class AuthAccountDisabledException final : public AuthException {
public:
    AuthAccountDisabledException();
    MEBRIX_AUTH_TYPE_NAME(AuthAccountDisabledException)
};

class AuthTokenRejectedException final : public AuthException {
public:
    AuthTokenRejectedException();
    MEBRIX_AUTH_TYPE_NAME(AuthTokenRejectedException)
};

class AuthInvalidCredentialsException final : public AuthException {
public:
    AuthInvalidCredentialsException();
    MEBRIX_AUTH_TYPE_NAME(AuthInvalidCredentialsException)
};

class AuthLockedOutException final : public AuthException {
public:
    // The message is the device's own detail.
    explicit AuthLockedOutException(const QString& detail);
    MEBRIX_AUTH_TYPE_NAME(AuthLockedOutException)
};

// Raised by the pairing service when no pin or no sign-in exists for a device.
class AuthNotPinnedException final : public AuthException {
public:
    // The caller supplies both texts here, since the type has no wording of its own.
    AuthNotPinnedException(QString message, QString hint)
        : AuthException(std::move(message), std::move(hint))
    {
    }
    MEBRIX_AUTH_TYPE_NAME(AuthNotPinnedException)
};

class AuthNotLoggedInException final : public AuthException {
public:
    AuthNotLoggedInException(QString message, QString hint)
        : AuthException(std::move(message), std::move(hint))
    {
    }
    MEBRIX_AUTH_TYPE_NAME(AuthNotLoggedInException)
};

// Password change.
class AuthCurrentPasswordWrongException final : public AuthException {
public:
    AuthCurrentPasswordWrongException();
    MEBRIX_AUTH_TYPE_NAME(AuthCurrentPasswordWrongException)
};

// Check problems for the reasons; the message is the same for every rejection.
class AuthPasswordRejectedException final : public AuthException {
public:
    explicit AuthPasswordRejectedException(QStringList problems);
    const QStringList& problems() const { return m_problems; }
    MEBRIX_AUTH_TYPE_NAME(AuthPasswordRejectedException)
private:
    QStringList m_problems;
};

#undef MEBRIX_AUTH_TYPE_NAME

} // namespace mebrix::transport
