#pragma once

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
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(request);
            co_return;
        } else {
            co_return co_await std::move(request);
        }
    } catch (...) {
        rethrowAsSummaryFailure(std::current_exception());
    }
}

} // namespace mebrix::summary
