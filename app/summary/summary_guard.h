#pragma once

#include "transport/request_guard.h"

#include <QCoro/QCoroTask>
#include <exception>

namespace mebrix::summary {

// Rethrows a failure of the request layer as a member of the summary family: pin mismatch, the
// appliance's 400/404/other statuses, and the rest of the authentication family. Summary
// exceptions and failures from outside that family pass through unchanged.
[[noreturn]] void rethrowAsSummaryFailure(std::exception_ptr failure);

// The one guard of the summary client: runs the request and maps its failures.
template <typename T> QCoro::Task<T> guardSummaryRequest(QCoro::Task<T> request)
{
    return transport::guardRequest(std::move(request), &rethrowAsSummaryFailure);
}

} // namespace mebrix::summary
