#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <type_traits>

namespace mebrix::transport {

// Runs a request and hands any failure to `rethrow`, which maps it into the calling client's
// exception family. Each client family wraps this once with its own mapping.
template <typename T> QCoro::Task<T> guardRequest(QCoro::Task<T> request, void (*rethrow)(std::exception_ptr))
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(request);
            co_return;
        } else {
            co_return co_await std::move(request);
        }
    } catch (...) {
        rethrow(std::current_exception());
        std::terminate(); // rethrow always throws
    }
}

} // namespace mebrix::transport
