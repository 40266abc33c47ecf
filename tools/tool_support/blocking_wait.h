#pragma once

// Blocking waits for the developer tools, which run outside an event loop of their own.

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace quilra::tools {

// Runs a nested event loop until `task` ends and gives its result, or rethrows its
// exception. (QCoro::waitFor never returns when the task ends in an exception.)
template<typename T>
T waitRethrowing(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        auto guarded = [](QCoro::Task<T> inner, std::exception_ptr& out) -> QCoro::Task<> {
            try {
                co_await std::move(inner);
            } catch (...) {
                out = std::current_exception();
            }
        };
        QCoro::waitFor(guarded(std::move(task), failure));
        if (failure)
            std::rethrow_exception(failure);
    } else {
        auto guarded = [](QCoro::Task<T> inner, std::exception_ptr& out) -> QCoro::Task<std::optional<T>> {
            try {
                co_return co_await std::move(inner);
            } catch (...) {
                out = std::current_exception();
            }
            co_return std::nullopt;
        };
        std::optional<T> result = QCoro::waitFor(guarded(std::move(task), failure));
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

} // namespace quilra::tools
