#pragma once

#include "errors/mebrix_exception.h"

namespace mebrix::summary {

// The family of the summary client (models, summaries, jobs, retries). Messages and hints are
// German developer texts; users see the friendly wording instead.
class SummaryException : public errors::MebrixException {
public:
    using MebrixException::MebrixException;
    QString typeName() const override { return QStringLiteral("SummaryException"); }
    // The message, and after a blank the hint when there is one.
    QString toString() const;
};

// The appliance answered 404 to a summary request: nothing written yet.
class SummaryNotReadyException final : public SummaryException {
public:
    SummaryNotReadyException();
    QString typeName() const override { return QStringLiteral("SummaryNotReadyException"); }
};

// The appliance answered 400 (in practice: a model it does not know); the message is its own.
class SummaryUnknownModelException final : public SummaryException {
public:
    explicit SummaryUnknownModelException(const QString& deviceMessage);
    QString typeName() const override { return QStringLiteral("SummaryUnknownModelException"); }
};

// Any other server error, or an answer that is not what the operation promises.
class SummaryServerException final : public SummaryException {
public:
    SummaryServerException(int statusCode, const QString& deviceMessage);
    int statusCode() const { return m_status; }
    QString typeName() const override { return QStringLiteral("SummaryServerException"); }

    // A summary answer that is not a result.
    static SummaryServerException noResult();
    // A summarize answer without its run id.
    static SummaryServerException noRunId();

private:
    int m_status;
};

// Unreachable, time-out, token rejected and every other failure of the request layer.
class SummaryNetworkException final : public SummaryException {
public:
    explicit SummaryNetworkException(const QString& message);
    QString typeName() const override { return QStringLiteral("SummaryNetworkException"); }
};

// The certificate did not match the pin.
class SummaryPinMismatchException final : public SummaryException {
public:
    SummaryPinMismatchException();
    QString typeName() const override { return QStringLiteral("SummaryPinMismatchException"); }
};

} // namespace mebrix::summary
