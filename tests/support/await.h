#pragma once

// Waiting for asynchronous work inside a test: a local event loop runs until the task or
// future finishes, or the time-out passes (then the test fails and AwaitTimeout is thrown).

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <gtest/gtest.h>

namespace quilra::test {

struct AwaitTimeout : std::runtime_error {
    AwaitTimeout() : std::runtime_error("await timed out") {}
};

constexpr std::chrono::milliseconds defaultAwaitTimeout{20000};

// Runs the event loop until pred() is true or the time-out passes; returns pred().
bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = defaultAwaitTimeout);

// Runs the event loop for a while (lets queued events and timers fire).
void spinFor(std::chrono::milliseconds duration);

namespace detail {
template<typename T>
struct AwaitState {
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}
} // namespace detail

template<typename T>
T await(QCoro::Task<T>&& task, std::chrono::milliseconds timeout = defaultAwaitTimeout)
{
    auto state = std::make_shared<detail::AwaitState<T>>();
    detail::drive<T>(std::move(task), state);
    if (!runUntil([&] { return state->done; }, timeout)) {
        ADD_FAILURE() << "await: the task did not finish within " << timeout.count() << " ms";
        throw AwaitTimeout();
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

template<typename T>
T await(QFuture<T> future, std::chrono::milliseconds timeout = defaultAwaitTimeout)
{
    auto task = [](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(std::move(future));
    return await(std::move(task), timeout);
}

} // namespace quilra::test
