/*
 * Defines one exception type for each way a recording can fail, all under a common base, so a
 * handler can catch the whole family or a single case. The concrete types are final and siblings
 * of each other. Their texts are fixed at construction, and each reports its own name through a
 * macro that exists only within this header.
 */
#pragma once

#include "errors/mebrix_exception.h"

namespace mebrix::recording {

// Every failure of the recording pipeline (stream, capture, live transcript, upload).
class RecordingException : public errors::MebrixException {
public:
    using MebrixException::MebrixException;
    // The message, one blank, the hint.
    QString text() const { return message() + u' ' + hint(); }
};

// Turns the argument into the returned text, so MicUnavailableException yields
// "MicUnavailableException". Nothing checks that the argument matches the surrounding class;
// rename both together.
#define MEBRIX_RECORDING_TYPE_NAME(Name)                                                                     \
    QString typeName() const override                                                                        \
    {                                                                                                        \
        return QStringLiteral(#Name);                                                                        \
    }

class RecordingNetworkException final : public RecordingException {
public:
    explicit RecordingNetworkException(const QString& reason);
    // The reference points into the exception, so copy the text if it has to outlive the handler.
    const QString& reason() const { return m_reason; }
    MEBRIX_RECORDING_TYPE_NAME(RecordingNetworkException)
private:
    QString m_reason;
};

class RecordingRejectedException final : public RecordingException {
public:
    explicit RecordingRejectedException(const QString& reason);
    const QString& reason() const { return m_reason; }
    MEBRIX_RECORDING_TYPE_NAME(RecordingRejectedException)
private:
    QString m_reason;
};

class RecordingPinMismatchException final : public RecordingException {
public:
    RecordingPinMismatchException();
    MEBRIX_RECORDING_TYPE_NAME(RecordingPinMismatchException)
};

// Not derived from RecordingRejectedException: a handler for the general refusal does not catch
// this one.
class RecordingAlreadyActiveException final : public RecordingException {
public:
    RecordingAlreadyActiveException();
    MEBRIX_RECORDING_TYPE_NAME(RecordingAlreadyActiveException)
};

class RecordingAccountDisabledException final : public RecordingException {
public:
    RecordingAccountDisabledException();
    MEBRIX_RECORDING_TYPE_NAME(RecordingAccountDisabledException)
};

// Keeps no separate reason; it survives only as part of the message.
class SessionSetupFailedException final : public RecordingException {
public:
    // hint none: the default hint (no session, so no sound can be stored).
    explicit SessionSetupFailedException(const QString& reason, const QString& hint = {});
    // A fully worded failure (the missing session id).
    static SessionSetupFailedException withTexts(const QString& message, const QString& hint);
    static QString defaultHint();
    MEBRIX_RECORDING_TYPE_NAME(SessionSetupFailedException)
private:
    // An empty tag that tells the private constructor apart from the public one, which also takes
    // two strings.
    struct Texts { };
    SessionSetupFailedException(Texts, const QString& message, const QString& hint);
};

class MicUnavailableException final : public RecordingException {
public:
    explicit MicUnavailableException(const QString& reason);
    const QString& reason() const { return m_reason; }
    MEBRIX_RECORDING_TYPE_NAME(MicUnavailableException)
private:
    QString m_reason;
};

// A handler for MicUnavailableException does not cover a denied permission, which needs its own.
class MicPermissionDeniedException final : public RecordingException {
public:
    MicPermissionDeniedException();
    MEBRIX_RECORDING_TYPE_NAME(MicPermissionDeniedException)
};

#undef MEBRIX_RECORDING_TYPE_NAME

} // namespace mebrix::recording
