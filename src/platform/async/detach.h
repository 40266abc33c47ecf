#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <utility>

namespace quilra {

// Called with the operation's name and the error text when a detached task fails.
using DetachReporter = std::function<void(const char* what, const QString& error)>;

// Replaces the reporter (the default writes a warning); returns the previous one.
DetachReporter setDetachReporter(DetachReporter reporter);
void reportDetachedFailure(const char* what, std::exception_ptr error);

namespace detail {
template<typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task, const char* what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportDetachedFailure(what, std::current_exception());
    }
}
} // namespace detail

// Lets a task that nobody awaits run to its end; a failure is caught and reported.
template<typename T>
void detach(QCoro::Task<T>&& task, const char* what)
{
    detail::runDetached(std::move(task), what);
}

} // namespace quilra
