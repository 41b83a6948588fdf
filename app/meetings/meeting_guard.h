#pragma once

#include "transport/request_guard.h"

#include <QCoro/QCoroTask>
#include <exception>

namespace mebrix::meetings {

// Rethrows a failure of the request layer as a member of the meeting family: pin mismatch,
// the appliance's 404/409/403/other statuses, unreachable, and the rest of the authentication
// family. Meeting exceptions and failures from outside that family pass through unchanged.
[[noreturn]] void rethrowAsMeetingFailure(std::exception_ptr failure);

// The one guard of the meeting clients: runs the request and maps its failures.
template <typename T> QCoro::Task<T> guardMeetingRequest(QCoro::Task<T> request)
{
    return transport::guardRequest(std::move(request), &rethrowAsMeetingFailure);
}

} // namespace mebrix::meetings
