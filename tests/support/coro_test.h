#pragma once

#include "errors/mebrix_exception.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <typeinfo>

namespace mebrix::testing {

// Runs a task to completion in a local event loop (test code only) and returns its value or
// rethrows its exception. QCoro::waitFor of this QCoro version never returns when the task throws.
template <typename T> T run(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// The exception a task threw as E, or none when it threw nothing or something else (then
// `otherError` says what happened).
template <typename E, typename T>
std::optional<E> failureOf(QCoro::Task<T>&& task, QString* otherError = nullptr)
{
    try {
        run(std::move(task));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        if (otherError)
            *otherError
                = QString::fromUtf8(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
        return std::nullopt;
    }
    if (otherError)
        *otherError = QStringLiteral("nothing thrown");
    return std::nullopt;
}

// Type name, message and hint of the app exception a task threw (any family).
struct Failure {
    QString type;
    QString message;
    QString hint;
};

template <typename T>
std::optional<Failure> appFailureOf(QCoro::Task<T>&& task, QString* otherError = nullptr)
{
    try {
        run(std::move(task));
    } catch (const errors::MebrixException& e) {
        return Failure { e.typeName(), e.message(), e.hint() };
    } catch (const std::exception& e) {
        if (otherError)
            *otherError
                = QString::fromUtf8(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
        return std::nullopt;
    }
    if (otherError)
        *otherError = QStringLiteral("nothing thrown");
    return std::nullopt;
}

} // namespace mebrix::testing
