#pragma once

#include "errors/mebrix_exception.h"

namespace mebrix::meetings {

// The family of the content clients for meetings (sessions, artifacts, shares, audio download).
// Messages and hints are German developer texts; users see the friendly wording instead.
class MeetingException : public errors::MebrixException {
public:
    using MebrixException::MebrixException;
    QString typeName() const override { return QStringLiteral("MeetingException"); }

    // "Die Antwort war kein Meeting."
    static MeetingException notAMeeting();
    // "Ein Titel darf nicht leer sein."
    static MeetingException emptyTitle();
};

// The appliance answered 404.
class MeetingNotFoundException final : public MeetingException {
public:
    MeetingNotFoundException();
    QString typeName() const override { return QStringLiteral("MeetingNotFoundException"); }
};

// The appliance answered 409; the message is the appliance's own.
class MeetingRuleException final : public MeetingException {
public:
    explicit MeetingRuleException(QString deviceMessage)
        : MeetingException(std::move(deviceMessage))
    {
    }
    QString typeName() const override { return QStringLiteral("MeetingRuleException"); }
};

// The appliance answered 403; the message is the appliance's own.
class MeetingForbiddenException final : public MeetingException {
public:
    explicit MeetingForbiddenException(QString deviceMessage)
        : MeetingException(std::move(deviceMessage))
    {
    }
    QString typeName() const override { return QStringLiteral("MeetingForbiddenException"); }
};

// The appliance could not be reached (network failure or time-out).
class MeetingNetworkException final : public MeetingException {
public:
    explicit MeetingNetworkException(QString message, QString hint = {})
        : MeetingException(std::move(message), std::move(hint))
    {
    }
    QString typeName() const override { return QStringLiteral("MeetingNetworkException"); }
};

// The certificate did not match the pin.
class MeetingPinMismatchException final : public MeetingException {
public:
    MeetingPinMismatchException();
    QString typeName() const override { return QStringLiteral("MeetingPinMismatchException"); }
};

} // namespace mebrix::meetings
